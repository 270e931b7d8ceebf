#pragma once

#include "model/editable_slide_body.h"
#include "stage/presented_body.h"
#include "stage/slide_layout_view.h"

class QLabel;
class QSpacerItem;

namespace kestova {

class EyebrowView;
class FormatBar;
class GrowingTextField;
class SlideBodyEditor;

// A slide of an eyebrow line, a title and a rich-text body. Presenting, the
// body is painted line by line, command lines gathered into code blocks and,
// on a slide shown step by step, each step with its own visibility. Edited
// in place, the title is a field, the body a rich-text editor mirrored into
// the slide, and the format bar floats at the bottom.
//
// Also the text pane of the layouts that show a page or an image beside the
// text: make one with the stage's context and call setContent with that
// slide, its accent and its editing binding, as for any layout view. Give it
// at least the width of its compact format bar; it reports nothing back.
class TitleLayout : public SlideLayoutView
{
    Q_OBJECT

public:
    // Below this width the format bar is compact.
    static constexpr qreal compactWidth = 520;

    TitleLayout(StageContext *context, QWidget *parent);
    ~TitleLayout() override;

    void setContent(const Slide &slide, const QColor &accent,
                    const std::optional<SlideBinding> &editing) override;
    QWidget *firstField() const override;

    // A text cut into its lines at every line feed, and nowhere else.
    static QList<AlignedParagraph> paragraphs(const AttributedText &text);
    // Lines with consecutive command lines gathered into blocks.
    static QList<BodyRenderItem> renderItems(const QList<AlignedParagraph> &paragraphs);
    static bool isCompact(qreal width) { return width < compactWidth; }

    EyebrowView *eyebrow() const { return m_eyebrow; }
    // The title as shown: a label while presenting, a field while editing;
    // hidden when absent.
    QWidget *titleView() const;
    GrowingTextField *titleField() const { return m_titleField; }
    PresentedBody *presentedBody() const { return m_presentedBody; }
    // Null while presenting.
    SlideBodyEditor *bodyEditor() const { return m_bodyEditor; }
    FormatBar *formatBar() const { return m_formatBar; }
    EditableSlideBody *bodyState() const { return m_bodyState; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What the next write of the body is, when it is not typing.
    struct Step
    {
        QString name;
        QString mergeKey;
    };

    void applyTheme();
    void showPresentedBody(bool animated);
    void setEditing(bool editing);
    void placeFormatBar();
    void fitTitleField();
    void updateConcealment();
    void runAsStep(const Step &step, const std::function<void()> &change);
    void applyTextColor(const QColor &color);

    // Body editing: the slide and the editor state kept equal, and the list
    // rules run on what the user changed.
    void syncFromModel(const AttributedText &body);
    void bodyTextChanged(const AttributedText &oldText, const AttributedText &newText);
    std::optional<qsizetype> caretOffset() const;
    void applyBodyRewrite(const QString &plain, qsizetype caret, const AttributedText &madeFor);
    void removeDoubledMarkers(const AttributedText &madeFor, qsizetype from, qsizetype to);
    void placeCaretLater(const AttributedText &madeFor, qsizetype caret);
    void writeBody(const AttributedText &text);
    // Work for the next turn of the event loop. Input reaching the editor
    // first runs it at once, so that a rewrite lands before the next
    // keystroke however fast the keys come.
    void runSoon(std::function<void()> task);
    void runPending();

    SlideContentLayout *m_layout;
    EyebrowView *m_eyebrow;
    QSpacerItem *m_titleGap;
    QLabel *m_titleLabel;
    QWidget *m_titleBox;
    GrowingTextField *m_titleField;
    QSpacerItem *m_bodyGap;
    PresentedBody *m_presentedBody;
    EditableSlideBody *m_bodyState;
    SlideBodyEditor *m_bodyEditor = nullptr;
    FormatBar *m_formatBar = nullptr;
    QList<QObject *> m_shortcuts;

    Slide m_slide;
    std::optional<SlideBinding> m_editing;
    ThemeStyle m_theme;
    RevealState m_reveal;
    bool m_hasContent = false;
    // The slide's body as the editor holds it, and the body it was made of.
    AttributedText m_modelBody;
    AttributedText m_modelBodySource;
    AttributedText m_lastText;
    bool m_isApplyingModelSync = false;
    bool m_titleFocused = false;
    bool m_eyebrowFocused = false;
    std::optional<Step> m_step;
    int m_colorSession = 0;
    QList<std::function<void()>> m_pending;
};

} // namespace kestova
