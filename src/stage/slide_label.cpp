#include "slide_label.h"

#include "stage/growing_text_field.h"

#include <QLabel>

namespace kestova {

QLabel *makeSlideLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    return label;
}

void setSlideLabelFont(QLabel *label, const QFont &font, const QColor &color)
{
    label->setFont(font);
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, color);
    label->setPalette(colors);
}

void writeTitleFields(QObject *owner, GrowingTextField *title, GrowingTextField *subtitle,
                      const std::optional<SlideBinding> &editing)
{
    QObject::connect(title, &GrowingTextField::textEdited, owner, [&editing](const QString &text) {
        if (editing)
            editing->writeField(QStringLiteral("title"),
                                [text](Slide &slide) { slide.title = text; });
    });
    QObject::connect(subtitle, &GrowingTextField::textEdited, owner,
                     [&editing](const QString &text) {
                         if (editing)
                             editing->writeField(QStringLiteral("subtitle"),
                                                 [text](Slide &slide) { slide.subtitle = text; });
                     });
}

} // namespace kestova
