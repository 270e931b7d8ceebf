#include "action_widget_support.h"
#include "sheets/action_form_kit.h"
#include "sheets/action_request_sections.h"
#include "ui/code_text_editor.h"
#include "ui/color_tokens.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kestova {
namespace {

// The sections in a window, with their edits written back as the sheet does.
struct SectionsFixture
{
    QWidget window;
    ActionRequestSections *sections = new ActionRequestSections;
    QLineEdit *elsewhere = new QLineEdit;
    QStringList fields;

    explicit SectionsFixture(const APIRequestSpec &spec = {})
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->addWidget(sections);
        layout->addWidget(elsewhere);
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, surfaceColor().light());
        window.setPalette(palette);
        sections->showRequest(spec);
        QObject::connect(sections, &ActionRequestSections::requestEdited,
                         [this](const APIRequestSpec &edited, const QString &field) {
                             fields.append(field);
                             sections->showRequest(edited);
                         });
        window.resize(500, 600);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window, test::expectedWaitMs));
    }
    const APIRequestSpec &spec() const { return sections->request(); }
};

TEST(ActionRequestSections, BodyShowsForMethodsWithABodyInAnyCase)
{
    struct Case
    {
        QString method;
        bool body;
        // The menu item checked, or none.
        QString checked;
    };
    const QList<Case> cases{
        {"POST", true, "POST"}, {"post", true, {}},          {"patch", true, {}},
        {"GET", false, "GET"},  {"DELETE", false, "DELETE"}, {"", false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method.toStdString());
        APIRequestSpec spec;
        spec.method = c.method;
        spec.body = QStringLiteral("{\"a\": 1}");
        SectionsFixture fixture(spec);
        EXPECT_EQ(fixture.sections->bodySection()->isVisible(), c.body);
        QStringList checked;
        for (QAction *item : fixture.sections->requestRow()->methodMenu()->actions()) {
            if (item->isChecked())
                checked.append(item->text());
        }
        EXPECT_EQ(checked, c.checked.isEmpty() ? QStringList() : QStringList{c.checked});
        // The stored method stays until one is picked.
        EXPECT_EQ(fixture.spec().method, c.method);
    }
}

TEST(ActionRequestSections, PickingMethodsKeepsTheBodyTyped)
{
    SectionsFixture fixture;
    QMenu *menu = fixture.sections->requestRow()->methodMenu();
    const auto pick = [menu](const QString &method) {
        for (QAction *item : menu->actions()) {
            if (item->text() == method)
                item->trigger();
        }
    };
    EXPECT_FALSE(fixture.sections->bodySection()->isVisible());
    pick(QStringLiteral("POST"));
    EXPECT_TRUE(fixture.sections->bodySection()->isVisible());
    fixture.sections->bodyEditor()->setFocus();
    QTest::keyClicks(fixture.sections->bodyEditor()->editor(), QStringLiteral("{}"));
    testing::saveActionGrab(&fixture.window, QStringLiteral("request_post_body"));
    pick(QStringLiteral("GET"));
    EXPECT_FALSE(fixture.sections->bodySection()->isVisible());
    pick(QStringLiteral("PUT"));
    EXPECT_TRUE(fixture.sections->bodySection()->isVisible());
    EXPECT_EQ(fixture.spec().body, QStringLiteral("{}"));
    EXPECT_EQ(fixture.spec().method, QStringLiteral("PUT"));
}

TEST(ActionRequestSections, HeaderRowsAndDividersFollowAddAndRemove)
{
    SectionsFixture fixture;
    EXPECT_TRUE(fixture.sections->noHeadersLabel()->isVisible());
    EXPECT_EQ(fixture.sections->headerDividerCount(), 0);

    for (int i = 0; i < 3; ++i)
        fixture.sections->addHeaderButton()->click();
    ASSERT_EQ(fixture.spec().headers.size(), 3);
    EXPECT_TRUE(fixture.spec().headers[2].name.isEmpty());
    EXPECT_FALSE(fixture.sections->noHeadersLabel()->isVisible());
    const auto rows = fixture.sections->headerRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(fixture.sections->headerDividerCount(), 2);
    EXPECT_FALSE(fixture.sections->hasDividerBefore(rows[0]));
    EXPECT_TRUE(fixture.sections->hasDividerBefore(rows[1]));
    EXPECT_EQ(rows[0]->nameField()->placeholderText(), QStringLiteral("Name"));

    QTest::keyClicks(rows[1]->nameField(), QStringLiteral("X-Demo"));
    QTest::keyClicks(rows[1]->valueField(), QStringLiteral(" 1 "));
    EXPECT_EQ(fixture.spec().headers[1].name, QStringLiteral("X-Demo"));
    EXPECT_EQ(fixture.spec().headers[1].value, QStringLiteral(" 1 "));
    testing::saveActionGrab(&fixture.window, QStringLiteral("request_headers"));

    rows[0]->removeButton()->click();
    const auto left = fixture.sections->headerRows();
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left[0], rows[1]);
    EXPECT_EQ(left[0]->nameField()->text(), QStringLiteral("X-Demo"));
    EXPECT_FALSE(fixture.sections->hasDividerBefore(left[0]));
    EXPECT_TRUE(fixture.sections->hasDividerBefore(left[1]));
    EXPECT_EQ(fixture.sections->headerDividerCount(), 1);
}

TEST(ActionRequestSections, AddressTakesFocusFromOutsideAndDrawsItsBorder)
{
    SectionsFixture fixture;
    ActionRequestRow *row = fixture.sections->requestRow();
    std::optional<ActionEditorField> reported;
    QObject::connect(fixture.sections, &ActionRequestSections::focusedFieldChanged,
                     [&](std::optional<ActionEditorField> field) { reported = field; });
    EXPECT_EQ(row->borderWidth(), 1.0);
    EXPECT_EQ(row->borderColor(), hairlineColor().resolved(row));

    fixture.sections->setFocusedField(ActionEditorField::url);
    EXPECT_TRUE(row->addressField()->hasFocus());
    EXPECT_EQ(fixture.sections->focusedField(), ActionEditorField::url);
    EXPECT_EQ(reported, ActionEditorField::url);
    EXPECT_EQ(row->borderWidth(), 1.5);
    EXPECT_EQ(row->borderColor(), accentForegroundColor().resolved(row));
    // The drawn border is the accent colour.
    const QImage picture = row->grab().toImage();
    EXPECT_EQ(picture.pixel(row->width() / 2, 0), accentForegroundColor().resolved(row).rgb());

    // Spaces around an address are stored as typed.
    QTest::keyClicks(row->addressField(), QStringLiteral(" http://x "));
    EXPECT_EQ(fixture.spec().urlString, QStringLiteral(" http://x "));

    fixture.elsewhere->setFocus();
    EXPECT_EQ(fixture.sections->focusedField(), std::nullopt);
    EXPECT_EQ(reported, std::nullopt);
    EXPECT_EQ(row->borderWidth(), 1.0);
}

} // namespace
} // namespace kestova
