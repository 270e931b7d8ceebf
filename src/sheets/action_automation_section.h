#pragma once

#include "model/deck.h"

#include <QString>
#include <QWidget>

class QLabel;
class QPropertyAnimation;
class QLineEdit;
class QToolButton;
class QVariantAnimation;

namespace kestova {

class ActionFormCard;
class ActionFormDivider;
class ActionFormRow;
class ActionFormSwitch;

// A number field with a small up/down pair and a unit. It edits a private
// draft and writes the bound value only when the number, kept inside its
// range, really changes. A stored number outside the range shows as it is
// until the first edit.
class DraftStepperField : public QWidget
{
    Q_OBJECT

public:
    // `decimals` is the number of fraction digits shown; 0 makes the field
    // an integer field.
    DraftStepperField(double lower, double upper, double step, int decimals, const QString &unit,
                      QWidget *parent = nullptr);

    double lower() const { return m_lower; }
    double upper() const { return m_upper; }
    double draft() const { return m_draft; }
    QLineEdit *numberField() const { return m_number; }
    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }
    QLabel *unitLabel() const { return m_unit; }

    // Starts a new draft from the bound value, as when the field appears.
    void reset(double value);
    // The bound value changed elsewhere: the draft follows it, clamped.
    void sync(double value);
    // The number as the field shows it, in the current locale.
    QString format(double value) const;

signals:
    // The clamped number to write into the bound value.
    void valueEdited(double value);

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setDraft(double draft);
    void commit();
    void commitText();
    void stepBy(int steps);
    void showDraft();

    double m_lower;
    double m_upper;
    double m_step;
    int m_decimals;
    double m_draft = 0;
    double m_value = 0;
    QLineEdit *m_number;
    QToolButton *m_up;
    QToolButton *m_down;
    QLabel *m_unit;
};

// The "Automation" section of the action editor: whether the action runs by
// itself when its slide is shown while presenting, after which delay, and how
// it repeats. It shows the action handed to showAction() and reports each
// change as the whole changed action with the name of the field.
class ActionAutomationSection : public QWidget
{
    Q_OBJECT

public:
    explicit ActionAutomationSection(QWidget *parent = nullptr);

    void showAction(const SlideAction &action);

    ActionFormSwitch *autoRunSwitch() const { return m_autoRun; }
    ActionFormSwitch *repeatSwitch() const { return m_repeats; }
    DraftStepperField *delayField() const { return m_delay; }
    DraftStepperField *intervalField() const { return m_interval; }
    DraftStepperField *maximumRunsField() const { return m_maximumRuns; }
    // The titles of the rows shown, top to bottom.
    QStringList visibleRowTitles() const;
    // The dividers shown.
    int visibleDividerCount() const;

signals:
    void actionEdited(const SlideAction &action, const QString &field);

private:
    void edit(const QString &field, const std::function<void(SlideAction &)> &change);
    void animateCard(int fromHeight);
    // Fades `appearing` in and pictures of `leaving` out along the card's
    // spring; a fade still running ends first.
    void fadeRows(const QList<QWidget *> &appearing, const QList<QWidget *> &leaving);
    void finishFade();

    SlideAction m_action;
    bool m_shown = false;
    ActionFormSwitch *m_autoRun;
    ActionFormSwitch *m_repeats;
    DraftStepperField *m_delay;
    DraftStepperField *m_interval;
    DraftStepperField *m_maximumRuns;
    QList<ActionFormRow *> m_rows;
    QList<ActionFormDivider *> m_dividers;
    ActionFormCard *m_card;
    // Grows or shrinks the card when rows come or go.
    QPropertyAnimation *m_resize;
    // Runs from 0 to 1 while rows that come fade in and rows that go fade out.
    QVariantAnimation *m_fade;
    QList<QWidget *> m_fadingIn;
    // Pictures of the rows that went, over the card while they fade.
    QList<QWidget *> m_fadingOut;
};

} // namespace kestova
