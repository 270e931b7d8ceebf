#pragma once

// A deck window on a package of the test's own, shared by the deck window's
// tests.

#include "app/deck_window.h"
#include "document/deck_document.h"

#include "app_fixture.h"

#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestova::testing {

class DeckWindowTest : public ::testing::Test
{
protected:
    // A window on the package "Talk" of three slides, shown.
    DeckWindow *openTalk()
    {
        m_path = writeDeckPackage(m_folder.path(), QStringLiteral("Talk"), numberedDeck(3));
        PackageError error;
        auto document = DeckDocument::open(m_path, &error);
        EXPECT_TRUE(document) << error.message.toStdString();
        m_window = new DeckWindow(std::move(document));
        m_window->show();
        return m_window;
    }

    void editTitle(const QString &title)
    {
        DeckDocument *document = m_window->document();
        ASSERT_TRUE(document->editSlide(
            document->deck().slides.first().id, [&](Slide &slide) { slide.title = title; },
            QStringLiteral("Typing")));
    }

    Deck savedDeck() const
    {
        auto document = DeckDocument::open(m_path);
        return document ? document->deck() : Deck();
    }

    void TearDown() override { delete m_window; }

    QTemporaryDir m_folder;
    QString m_path;
    QPointer<DeckWindow> m_window;
};
} // namespace kestova::testing
