/*
 * Drives the automation section of the action editor in a shown window, through its switches and
 * three number fields: delay, interval and maximum runs. The fixture stores each actionEdited
 * result as its action and shows it again, counting the writes. Tests can therefore compare the
 * stored value, the shown text and whether a write happened. The cases cover clamping of typed and
 * stepped numbers, which rows each switch shows, and the fades of rows coming in and going out.
 */
#include "action_widget_support.h"
#include "sheets/action_automation_section.h"
#include "sheets/action_form_kit.h"
#include "support/wait.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kestova {
namespace {

// Numbers in the English format, whatever the machine's locale.
struct EnglishLocale
{
    // Members are initialised before the constructor body runs, so this holds the default locale
    // from before the switch, and the destructor restores it.
    QLocale saved;
    // English (United States) gives the "3,600.0" grouping and the "." decimal point that the
    // expected texts use.
    EnglishLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~EnglishLocale() { QLocale::setDefault(saved); }
};

// The section with its edits written back and counted, as the sheet does.
struct AutomationFixture
{
    // As the first member, the locale is set before the section shows any number and restored only
    // after the window is destroyed.
    EnglishLocale locale;
    QWidget window;
    // Created without a parent, the section becomes a child of the window when the layout adds it,
    // so the window deletes it.
    ActionAutomationSection *section = new ActionAutomationSection;
    SlideAction action;
    int writes = 0;

    explicit AutomationFixture(SlideAction start) : action(std::move(start))
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->addWidget(section);
        window.setAutoFillBackground(true);
        // The first display comes before the connection, so writes counts only the edits that
        // follow.
        section->showAction(action);
        QObject::connect(section, &ActionAutomationSection::actionEdited,
                         [this](const SlideAction &edited, const QString &) {
                             ++writes;
                             // Showing the stored action again makes the field display the clamped
                             // value, which the cases check as shown text.
                             action = edited;
                             section->showAction(action);
                         });
        window.resize(500, 400);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, test::expectedWaitMs));
    }
};

// Both switches are on, so all three fields are visible. Delay 2 and interval 3600 are the
// starting values, so a typed "2", or a "4000" clamped to 3600, writes nothing.
SlideAction repeatingAction()
{
    SlideAction action;
    action.id = QUuid::createUuid();
    action.autoRun = true;
    action.repeats = true;
    action.autoRunDelaySeconds = 2;
    action.repeatIntervalSeconds = 3600;
    return action;
}

void submit(DraftStepperField *field, const QString &text)
{
    // Selecting everything first makes the typed text replace the old number rather than extend
    // it.
    field->numberField()->selectAll();
    QTest::keyClicks(field->numberField(), text);
    QTest::keyClick(field->numberField(), Qt::Key_Return);
}

TEST(DraftStepperField, TypedNumbersAreClampedAndWrittenOnlyWhenTheyChange)
{
    struct Case
    {
        const char *field;
        QString typed;
        double stored;
        QString shown;
        int writes;
    };
    // The cases show delay clamped to 0..120, interval to 0.5..3600 and runs to 0..999. For
    // example, "500" on delay stores 120, shows "120.0" and writes once. "abc" leaves 2 and writes
    // nothing. Runs "0" writes nothing because the untouched repeatMaxRuns is already 0. Runs show
    // no decimal place; the other two fields show one.
    const QList<Case> cases{
        {"delay", "500", 120, "120.0", 1},
        {"delay", "-3", 0, "0.0", 1},
        {"delay", "2", 2, "2.0", 0},
        {"delay", "abc", 2, "2.0", 0},
        {"interval", "0", 0.5, "0.5", 1},
        {"interval", "4000", 3600, "3,600.0", 0},
        {"interval", "12.5", 12.5, "12.5", 1},
        {"runs", "1000", 999, "999", 1},
        {"runs", "0", 0, "0", 0},
        {"runs", "7", 7, "7", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((QLatin1String(c.field) + QLatin1Char(' ') + c.typed).toStdString());
        // Each case builds a fresh fixture, so writes and values always start from
        // repeatingAction.
        AutomationFixture fixture(repeatingAction());
        const QString name = QLatin1String(c.field);
        DraftStepperField *field = name == QLatin1String("delay") ? fixture.section->delayField()
                                   : name == QLatin1String("interval")
                                       ? fixture.section->intervalField()
                                       : fixture.section->maximumRunsField();
        submit(field, c.typed);
        // repeatMaxRuns is widened to double so that all three fields compare against c.stored.
        const double stored = name == QLatin1String("delay") ? fixture.action.autoRunDelaySeconds
                              : name == QLatin1String("interval")
                                  ? fixture.action.repeatIntervalSeconds
                                  : double(fixture.action.repeatMaxRuns);
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(field->numberField()->text(), c.shown);
        EXPECT_EQ(fixture.writes, c.writes);
    }
}

TEST(DraftStepperField, StoredValueOutsideTheRangeShowsUntilTheFirstEdit)
{
    SlideAction action = repeatingAction();
    // 150 is above the delay's maximum of 120; it is shown as stored, and nothing is written until
    // it is edited.
    action.autoRunDelaySeconds = 150;
    AutomationFixture fixture(action);
    DraftStepperField *delay = fixture.section->delayField();
    EXPECT_EQ(delay->numberField()->text(), QStringLiteral("150.0"));
    EXPECT_EQ(fixture.writes, 0);

    // Each step writes once and never leaves the range.
    delay->downButton()->click();
    EXPECT_EQ(fixture.action.autoRunDelaySeconds, 120.0);
    EXPECT_EQ(fixture.writes, 1);
    delay->upButton()->click();
    EXPECT_EQ(fixture.writes, 1);
    delay->downButton()->click();
    EXPECT_EQ(fixture.action.autoRunDelaySeconds, 119.5);
    delay->upButton()->click();
    EXPECT_EQ(fixture.action.autoRunDelaySeconds, 120.0);
    EXPECT_EQ(fixture.writes, 3);
    EXPECT_EQ(delay->numberField()->text(), QStringLiteral("120.0"));

    DraftStepperField *runs = fixture.section->maximumRunsField();
    // At 0, runs cannot go lower, so stepping down writes nothing; stepping up to 1 is the fourth
    // write.
    runs->downButton()->click();
    EXPECT_EQ(fixture.action.repeatMaxRuns, 0);
    EXPECT_EQ(fixture.writes, 3);
    runs->upButton()->click();
    EXPECT_EQ(fixture.action.repeatMaxRuns, 1);
    EXPECT_EQ(fixture.writes, 4);
}

TEST(ActionAutomationSection, SwitchesShowTheirRowsAndKeepHiddenValues)
{
    SlideAction action;
    action.id = QUuid::createUuid();
    AutomationFixture fixture(action);
    // With autoRun off, only the switch row shows, with no divider between rows.
    EXPECT_EQ(fixture.section->visibleRowTitles(), QStringList{"Run when slide appears"});
    EXPECT_EQ(fixture.section->visibleDividerCount(), 0);

    fixture.section->autoRunSwitch()->click();
    EXPECT_TRUE(fixture.action.autoRun);
    EXPECT_EQ(fixture.section->visibleRowTitles(),
              (QStringList{"Run when slide appears", "Delay", "Repeat"}));
    EXPECT_EQ(fixture.section->visibleDividerCount(), 2);

    fixture.section->repeatSwitch()->click();
    EXPECT_EQ(fixture.section->visibleRowTitles().size(), 5);
    EXPECT_EQ(fixture.section->visibleDividerCount(), 4);
    // The interval was never set here, so this is the text a fresh action's interval shows.
    EXPECT_EQ(fixture.section->intervalField()->numberField()->text(), QStringLiteral("5.0"));
    submit(fixture.section->maximumRunsField(), QStringLiteral("4"));
    testing::saveActionGrab(&fixture.window, QStringLiteral("automation_open"));

    // Turning repeat off hides its two rows. Turning it back on shows the 4 typed earlier, still
    // stored, because hiding does not reset it.
    fixture.section->repeatSwitch()->click();
    EXPECT_EQ(fixture.section->visibleRowTitles().size(), 3);
    fixture.section->repeatSwitch()->click();
    EXPECT_EQ(fixture.section->maximumRunsField()->numberField()->text(), QStringLiteral("4"));
    EXPECT_EQ(fixture.action.repeatMaxRuns, 4);
}

// Widgets of the section drawn through a fade: rows coming in and pictures
// of rows going out.
QList<QWidget *> fading(const ActionAutomationSection &section)
{
    QList<QWidget *> found;
    // A widget counts while it has any graphics effect, so the waits below depend on the effect
    // being removed when its fade ends.
    for (QWidget *widget : section.findChildren<QWidget *>()) {
        if (widget->graphicsEffect())
            found.append(widget);
    }
    return found;
}

TEST(ActionAutomationSection, RowsFadeInAndOutAndLeaveNothingBehind)
{
    SlideAction action;
    action.id = QUuid::createUuid();
    AutomationFixture fixture(action);
    const auto *section = fixture.section;
    // The label count before any fade lets the end of the test check that the picture labels of
    // the going rows were deleted.
    const qsizetype labels = section->findChildren<QLabel *>().size();

    // Delay and Repeat come in with their dividers, from transparent.
    fixture.section->autoRunSwitch()->click();
    const QList<QWidget *> coming = fading(*section);
    ASSERT_EQ(coming.size(), 4);
    for (QWidget *part : coming) {
        EXPECT_TRUE(part->isVisible());
        // The cast assumes each effect is an opacity effect; an opacity below 0.5 right after the
        // click shows the fade starts near transparent.
        EXPECT_LT(static_cast<QGraphicsOpacityEffect *>(part->graphicsEffect())->opacity(), 0.5);
    }
    KESTOVA_WAIT_TRUE(fading(*section).isEmpty(), test::expectedWaitMs);

    // Going out, the rows are hidden at once and pictures of them fade
    // where they were; turning the switch back midway ends that fade first.
    fixture.section->autoRunSwitch()->click();
    EXPECT_EQ(fixture.section->visibleRowTitles(), QStringList{"Run when slide appears"});
    const QList<QWidget *> going = fading(*section);
    ASSERT_EQ(going.size(), 4);
    for (QWidget *picture : going)
        EXPECT_TRUE(qobject_cast<QLabel *>(picture));
    fixture.section->autoRunSwitch()->click();
    // Four fading, not eight, shows the pictures' fade ended before the rows came back.
    EXPECT_EQ(fading(*section).size(), 4);
    KESTOVA_WAIT_TRUE(fading(*section).isEmpty(), test::expectedWaitMs);
    EXPECT_EQ(section->findChildren<QLabel *>().size(), labels);
    EXPECT_EQ(fixture.section->visibleRowTitles(),
              (QStringList{"Run when slide appears", "Delay", "Repeat"}));
}

} // namespace
} // namespace kestova
