/*
 * Tests how DeckDocument edits, undoes and saves a deck. Each edit finds its slide by id, makes at
 * most one named undo step and announces what it touched through the changed signal, tagged with a
 * cause. Undo and redo must restore each deck exactly, typing in one field merges into one step,
 * and background saves run in the order they were asked for. Helpers build decks of one-letter
 * slides, turn a deck into outline text, and map titles to ids and back. ChangeLog records only
 * the announcements made after it is built, so tests create it after their setup to catch just the
 * step under test.
 */
#include "document/deck_document.h"

#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace kestova;

namespace {

// A deck of slides titled "A", "B", … in that order.
Deck lettered(const QString &titles)
{
    // The slide list is cleared so the deck holds exactly one slide per letter, whatever newDeck
    // starts with.
    Deck deck = newDeck();
    deck.slides.clear();
    for (QChar title : titles) {
        Slide slide = newSlide();
        // Titles need not be unique; after a duplicate two slides share a letter, and idOf then
        // finds the one earlier in the list.
        slide.title = title;
        deck.slides.append(slide);
    }
    return deck;
}

// The slides' titles joined, each followed by "*" when it heads a section and
// by "<X" when it belongs to the section headed by X.
QString outline(const Deck &deck)
{
    // For a deck where A heads a section holding B and D, followed by a plain C, the text is "A*
    // B<A D<A C".
    QString text;
    for (const Slide &slide : deck.slides) {
        if (!text.isEmpty())
            text += u' ';
        text += slide.title;
        if (slide.isSection)
            text += u'*';
        // sectionId is optional. A member whose header id matches no slide shows "<?", so a
        // dangling reference appears in the expected text instead of being skipped.
        if (slide.sectionId) {
            const auto header = std::find_if(
                deck.slides.cbegin(), deck.slides.cend(),
                [&slide](const Slide &candidate) { return candidate.id == *slide.sectionId; });
            text += u'<' + (header == deck.slides.cend() ? QStringLiteral("?") : header->title);
        }
    }
    return text;
}

// Finds the first slide in list order with the title. Returns a null QUuid when no slide has it,
// which commands must treat as naming nothing.
QUuid idOf(const DeckDocument &document, const QString &title)
{
    for (const Slide &slide : document.deck().slides) {
        if (slide.title == title)
            return slide.id;
    }
    return {};
}

// Gives one id per character, in the order the characters are given: "CA" yields C's id, then A's.
// This lets tests pass ids out of list order.
QList<QUuid> idsOf(const DeckDocument &document, const QString &titles)
{
    QList<QUuid> ids;
    for (QChar title : titles)
        ids.append(idOf(document, title));
    return ids;
}

// Titles of the slides a change names, in the order it names them.
QString titlesOf(const QList<QUuid> &ids, const Deck &before, const Deck &after)
{
    // Searches the deck after the change first, then the deck before it. That way both inserted
    // slides (only in after) and removed slides (only in before) resolve. An id found in neither
    // adds nothing, so the removed check below compares counts only.
    QString text;
    for (const QUuid &id : ids) {
        for (const Deck *deck : {&after, &before}) {
            const auto slide =
                std::find_if(deck->slides.cbegin(), deck->slides.cend(),
                             [&id](const Slide &candidate) { return candidate.id == id; });
            if (slide != deck->slides.cend()) {
                text += slide->title;
                break;
            }
        }
    }
    return text;
}

// Keeps every DeckChange the document announces, in the order announced. The lambda captures this,
// so the log must stay alive while the document emits.
class ChangeLog
{
public:
    explicit ChangeLog(DeckDocument &document)
    {
        QObject::connect(&document, &DeckDocument::changed,
                         [this](const DeckChange &change) { changes.append(change); });
    }
    QList<DeckChange> changes;
};

} // namespace

TEST(DeckDocumentEdits, SlideEditsFindTheirSlideByIdAndAnnounceIt)
{
    Deck deck = newDeck();
    deck.slides.append(newSlide());
    const QUuid first = deck.slides[0].id;
    const QUuid second = deck.slides[1].id;
    DeckDocument document(deck);
    ChangeLog log(document);
    auto &changes = log.changes;

    // Each keystroke is announced on its own, though all three merge into one undo step. So four
    // changes are logged (three typed, one theme) against two steps.
    for (const char *typed : {"a", "ab", "abc"}) {
        EXPECT_TRUE(document.editSlide(
            second, [&](Slide &slide) { slide.title = QString::fromLatin1(typed); },
            QStringLiteral("Typing"), QStringLiteral("title")));
    }
    // Setting the title to the text it already has changes nothing: it returns false, adds no step
    // and announces nothing.
    EXPECT_FALSE(document.editSlide(
        second, [](Slide &slide) { slide.title = QStringLiteral("abc"); },
        QStringLiteral("Typing")));
    // An id that no slide has makes no step.
    EXPECT_FALSE(document.editSlide(
        QUuid::createUuid(), [](Slide &slide) { slide.title = QStringLiteral("x"); },
        QStringLiteral("Typing")));
    EXPECT_TRUE(document.editDeck([](Deck &d) { d.theme = Theme::dark; }, QStringLiteral("Theme")));

    EXPECT_EQ(document.undoStack()->count(), 2);
    EXPECT_EQ(document.undoStack()->undoText(), QStringLiteral("Theme"));
    ASSERT_EQ(changes.size(), 4);
    EXPECT_EQ(changes[0].slidesChanged, QList<QUuid>{second});
    EXPECT_EQ(changes[0].cause, DeckChange::Cause::edit);
    EXPECT_FALSE(changes[0].touches(first));
    EXPECT_TRUE(changes[3].deckFieldsChanged);

    // The first undo takes back the theme, the second the whole merged typing run. The title goes
    // back to empty and the theme to clinical.
    document.undoStack()->undo();
    document.undoStack()->undo();
    EXPECT_TRUE(document.deck().slides[1].title.isEmpty());
    EXPECT_EQ(document.deck().theme, Theme::clinical);
    EXPECT_EQ(changes.last().cause, DeckChange::Cause::undo);
    EXPECT_EQ(changes.last().slidesChanged, QList<QUuid>{second});
    // Redo reapplies the merged run as one step, so the title jumps straight to "abc".
    document.undoStack()->redo();
    EXPECT_EQ(document.deck().slides[1].title, QStringLiteral("abc"));
    EXPECT_EQ(changes.last().cause, DeckChange::Cause::redo);
}

// A slide edit reaches the slide it names, wherever the slide list has put it
// meanwhile, and only that slide.
TEST(DeckDocumentEdits, EditsFindTheirSlideAfterTheListChanged)
{
    struct Case
    {
        const char *name;
        std::function<void(DeckDocument &)> before;
        const char *expected;
    };
    // Each case moves C or changes the list before the edit. The expected outline shows "C!"
    // wherever C ended up, and no other slide changed.
    const Case cases[] = {
        {"insert before",
         [](DeckDocument &d) {
             Slide x = newSlide();
             x.title = "X";
             d.insertSlides(0, {x});
         },
         "X A B C! D"},
        {"move after", [](DeckDocument &d) { d.moveSlides(idsOf(d, "C"), 3); }, "A B D C!"},
        {"move before", [](DeckDocument &d) { d.moveSlides(idsOf(d, "D"), 0); }, "D A B C!"},
        {"delete before", [](DeckDocument &d) { d.deleteSlides(idsOf(d, "AB")); }, "C! D"},
        {"undone delete",
         [](DeckDocument &d) {
             d.deleteSlides(idsOf(d, "A"));
             d.undoStack()->undo();
         },
         "A B C! D"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DeckDocument document(lettered(QStringLiteral("ABCD")));
        // The id is taken before the list changes, so the edit has to find C again by id rather
        // than by its old position.
        const QUuid target = idOf(document, QStringLiteral("C"));
        c.before(document);
        EXPECT_TRUE(document.editSlide(
            target, [](Slide &slide) { slide.title += u'!'; }, QStringLiteral("Typing")));
        EXPECT_EQ(outline(document.deck()), QString::fromUtf8(c.expected));
    }
}

// Edits that change nothing, or name only slides that are gone, make no step
// and announce nothing.
TEST(DeckDocumentEdits, NothingChangedMakesNoStep)
{
    // B is deleted first, so b names a slide that is gone. The log is attached afterwards, so only
    // the edits below can add to it.
    DeckDocument document(lettered(QStringLiteral("ABC")));
    const QUuid b = idOf(document, QStringLiteral("B"));
    document.deleteSlides({b});
    ChangeLog log(document);
    const int steps = document.undoStack()->count();

    // Every entry must return false. Each either names only slides that are gone, or asks for a
    // state the deck is already in.
    const std::function<bool()> edits[] = {
        [&] {
            return document.editSlide(
                b, [](Slide &s) { s.title = "x"; }, "Typing");
        },
        [&] {
            return document.editSlides(
                {b}, [](Slide &s) { s.isSkipped = true; }, "Skip");
        },
        [&] {
            return document.editSlide(
                idOf(document, "A"), [](Slide &) {}, "Typing");
        },
        [&] {
            // An edit that only changes a slide's id counts as no change at all: no step, no
            // announcement, and the outline keeps A.
            return document.editSlide(
                idOf(document, "A"), [](Slide &s) { s.id = QUuid::createUuid(); }, "Typing");
        },
        [&] { return document.editDeck([](Deck &d) { d.theme = Theme::clinical; }, "Theme"); },
        [&] { return document.moveSlides(idsOf(document, "A"), 0); },
        [&] { return document.moveSlides({b}, 1); },
        [&] { return document.deleteSlides({b}); },
        [&] { return !document.duplicateSlides({b}).isEmpty(); },
        [&] { return document.removeFromSection(idsOf(document, "AC")); },
        [&] { return document.removeSection(b); },
        [&] { return document.groupSlides(b, idsOf(document, "A")); },
    };
    int row = 0;
    for (const auto &edit : edits) {
        SCOPED_TRACE(row++);
        EXPECT_FALSE(edit());
    }
    EXPECT_EQ(document.undoStack()->count(), steps);
    EXPECT_TRUE(log.changes.isEmpty());
    // The deck is exactly as the deletion left it.
    EXPECT_EQ(outline(document.deck()), QStringLiteral("A C"));
}

// Typing into one field merges into one step until another edit comes
// between; a run that ends where it began leaves no step and no modification.
TEST(DeckDocumentEdits, TypingMergesAndARunBackToItsStartIsDropped)
{
    DeckDocument document(lettered(QStringLiteral("AB")));
    const QUuid a = idOf(document, QStringLiteral("A"));
    const QUuid b = idOf(document, QStringLiteral("B"));
    const auto type = [&document](const QUuid &id, const QString &text) {
        return document.editSlide(
            id, [&text](Slide &slide) { slide.title = text; }, QStringLiteral("Typing"),
            QStringLiteral("title"));
    };

    // Both keystrokes share the merge key "title" on the same slide, so they become one step.
    type(a, "A1");
    type(a, "A12");
    EXPECT_EQ(document.undoStack()->count(), 1);
    type(b, "B1"); // another slide: a step of its own
    EXPECT_EQ(document.undoStack()->count(), 2);
    // An edit with no merge key is step 3. Typing after it cannot merge back across it and becomes
    // step 4.
    document.editSlide(
        b, [](Slide &slide) { slide.notes = "n"; }, QStringLiteral("Notes"));
    type(b, "B12"); // an edit came between
    EXPECT_EQ(document.undoStack()->count(), 4);
    EXPECT_EQ(document.undoStack()->undoText(), QStringLiteral("Typing"));

    // Typing and taking it back again leaves nothing to undo.
    DeckDocument fresh(lettered(QStringLiteral("AB")));
    const QUuid freshA = idOf(fresh, QStringLiteral("A"));
    // The run ends at "A", where it began, so the merged step is dropped: zero steps and the
    // document is unmodified.
    for (const char *text : {"Ax", "Axy", "Ax", "A"}) {
        fresh.editSlide(
            freshA, [text](Slide &slide) { slide.title = QString::fromLatin1(text); },
            QStringLiteral("Typing"), QStringLiteral("title"));
    }
    EXPECT_EQ(fresh.undoStack()->count(), 0);
    EXPECT_FALSE(fresh.isModified());

    // Deck fields merge the same way.
    const auto typeDeckTitle = [&fresh](const char *title) {
        fresh.editDeck(
            [title](Deck &deck) {
                // An empty string stands for no title. Typing back to "" drops the step, which
                // shows the deck started with no title.
                deck.title = *title ? std::optional(QString::fromLatin1(title)) : std::nullopt;
            },
            QStringLiteral("Typing"), QStringLiteral("deck title"));
    };
    for (const char *title : {"T", "Ti", "T"})
        typeDeckTitle(title);
    // "T", "Ti", "T" merge into one step. It stays, because the deck started with no title and "T"
    // differs from that.
    EXPECT_EQ(fresh.undoStack()->count(), 1);
    EXPECT_EQ(fresh.deck().title, QStringLiteral("T"));
    typeDeckTitle("");
    EXPECT_EQ(fresh.undoStack()->count(), 0);
    EXPECT_FALSE(fresh.isModified());
}

// Each command is one named step that announces what it touched, undoes to
// the deck before it exactly and redoes to the deck after it.
TEST(DeckDocumentEdits, EachCommandIsOneNamedStepAnnouncingWhatItTouched)
{
    struct Case
    {
        const char *name;
        const char *deck;
        std::function<void(DeckDocument &)> command;
        const char *outline;
        const char *undoText;
        // changed, inserted and removed are title letters, compared as sorted sets. moved is the
        // expected slidesMoved flag.
        const char *changed; // slides changed in place
        const char *inserted;
        const char *removed;
        bool moved;
    };
    // Builds a command that groups the named members under the header, in the order the letters
    // give.
    const auto group = [](const char *header, const char *members) {
        return [=](DeckDocument &d) { d.groupSlides(idOf(d, header), idsOf(d, members)); };
    };
    // Indexes are clamped: 99 inserts or moves at the end, and -4 moves to the front. A move index
    // counts in the list without the moved slides. ABCDE moving E and A to 2 leaves B C D, then
    // inserts A E in list order, giving "B C A E D".
    const Case cases[] = {
        {"insert", "ABC",
         [](DeckDocument &d) {
             Slide x = newSlide();
             x.title = "X";
             d.insertSlides(1, {x});
         },
         "A X B C", "New Slide", "", "X", "", false},
        {"insert past the end", "AB",
         [](DeckDocument &d) {
             Slide x = newSlide();
             x.title = "X";
             Slide y = newSlide();
             y.title = "Y";
             d.insertSlides(99, {x, y});
         },
         "A B X Y", "New Slides", "", "XY", "", false},
        {"duplicate", "ABC", [](DeckDocument &d) { d.duplicateSlides(idsOf(d, "A")); }, "A A B C",
         "Duplicate Slide", "", "A", "", false},
        {"duplicate two", "ABC", [](DeckDocument &d) { d.duplicateSlides(idsOf(d, "CA")); },
         "A A B C C", "Duplicate Slides", "", "AC", "", false},
        {"move down", "ABCD", [](DeckDocument &d) { d.moveSlides(idsOf(d, "A"), 2); }, "B C A D",
         "Move Slide", "", "", "", true},
        {"move past the end", "ABCDE", [](DeckDocument &d) { d.moveSlides(idsOf(d, "D"), 99); },
         "A B C E D", "Move Slide", "", "", "", true},
        {"move before the start", "ABCDE", [](DeckDocument &d) { d.moveSlides(idsOf(d, "C"), -4); },
         "C A B D E", "Move Slide", "", "", "", true},
        {"move two apart", "ABCDE", [](DeckDocument &d) { d.moveSlides(idsOf(d, "EA"), 2); },
         "B C A E D", "Move Slides", "", "", "", true},
        {"move two to the end", "ABCDE", [](DeckDocument &d) { d.moveSlides(idsOf(d, "AB"), 3); },
         "C D E A B", "Move Slides", "", "", "", true},
        {"drop into a section", "ABCD",
         [](DeckDocument &d) {
             d.groupSlides(idOf(d, "A"), idsOf(d, "B"));
             // D is dropped at index 2 into A's section and lands after B as its member. Only D
             // counts as changed.
             d.dropSlides(idsOf(d, "D"), 2, idOf(d, "A"));
         },
         "A* B<A D<A C", "Move Slide", "D", "", "", true},
        {"drop out of a section", "ABC",
         [](DeckDocument &d) {
             d.groupSlides(idOf(d, "A"), idsOf(d, "B"));
             // B leaves A's section and lands at the end. A no longer heads a section once its
             // last member leaves, so both A and B count as changed.
             d.dropSlides(idsOf(d, "B"), 2, std::nullopt);
         },
         "A C B", "Move Slide", "AB", "", "", true},
        {"delete", "ABCD", [](DeckDocument &d) { d.deleteSlides(idsOf(d, "DB")); }, "A C",
         "Delete Slides", "", "", "BD", false},
        {"group from below", "ABCD", group("A", "C"), "A* C<A B D", "Group into Section", "AC", "",
         "", true},
        {"group from above", "ABCD", group("C", "A"), "B C* A<C D", "Group into Section", "CA", "",
         "", true},
        {"group two", "ABCDE", group("B", "EA"), "B* E<B A<B C D", "Group into Section", "BEA", "",
         "", true},
        {"group onto a header", "ABCD",
         [](DeckDocument &d) {
             d.groupSlides(idOf(d, "A"), idsOf(d, "B"));
             // A new member is placed right after its header, ahead of the existing member B.
             d.groupSlides(idOf(d, "A"), idsOf(d, "D"));
         },
         "A* D<A B<A C", "Group into Section", "D", "", "", true},
        {"group out of another section", "ABCD",
         [](DeckDocument &d) {
             d.groupSlides(idOf(d, "A"), idsOf(d, "B"));
             // B moves from A's section into C's. A loses its header mark, so A, C and B all count
             // as changed.
             d.groupSlides(idOf(d, "C"), idsOf(d, "B"));
         },
         "A C* B<C D", "Group into Section", "ACB", "", "", true},
        {"remove section", "ABCD",
         [](DeckDocument &d) {
             d.groupSlides(idOf(d, "A"), idsOf(d, "BC"));
             d.removeSection(idOf(d, "A"));
         },
         "A B C D", "Remove Section", "ABC", "", "", false},
        {"remove from section", "ABCD",
         [](DeckDocument &d) {
             d.groupSlides(idOf(d, "A"), idsOf(d, "BC"));
             // Unlike dropping the last member out, removing both members keeps A marked as a
             // section header with no members.
             d.removeFromSection(idsOf(d, "BC"));
         },
         "A* B C D", "Remove from Section", "BC", "", "", false},
        {"several slides", "ABC",
         [](DeckDocument &d) {
             d.editSlides(
                 idsOf(d, "CA"), [](Slide &s) { s.isSkipped = true; }, "Skip in Presentation");
         },
         "A B C", "Skip in Presentation", "AC", "", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DeckDocument document(lettered(QString::fromLatin1(c.deck)));
        c.command(document);
        // The step under test is the last one; undo it to see the deck before.
        const int steps = document.undoStack()->count();
        const Deck after = document.deck();
        document.undoStack()->undo();
        const Deck before = document.deck();
        document.undoStack()->redo();
        // The log is attached only after the first undo and redo, so it holds exactly one undo and
        // one redo announcement.
        ChangeLog log(document);
        document.undoStack()->undo();
        document.undoStack()->redo();

        EXPECT_EQ(outline(after), QString::fromLatin1(c.outline));
        EXPECT_EQ(document.deck(), after);
        EXPECT_EQ(document.undoStack()->count(), steps);
        EXPECT_EQ(document.undoStack()->undoText(), QString::fromLatin1(c.undoText));
        ASSERT_EQ(log.changes.size(), 2);
        const DeckChange &undone = log.changes[0];
        const DeckChange &redone = log.changes[1];
        EXPECT_EQ(undone.cause, DeckChange::Cause::undo);
        EXPECT_EQ(redone.cause, DeckChange::Cause::redo);
        for (const DeckChange *change : {&undone, &redone}) {
            EXPECT_FALSE(change->wholeDeck);
            EXPECT_FALSE(change->deckFieldsChanged);
            EXPECT_EQ(change->slidesMoved, c.moved);
            // The order of announced ids is not checked, so both sides are sorted before
            // comparing.
            QString changed = titlesOf(change->slidesChanged, before, after);
            std::sort(changed.begin(), changed.end());
            QString expected = QString::fromLatin1(c.changed);
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(changed, expected);
        }
        QString inserted = titlesOf(redone.slidesInserted, before, after);
        std::sort(inserted.begin(), inserted.end());
        EXPECT_EQ(inserted, QString::fromLatin1(c.inserted));
        // Removed slides are compared by count: 2 for "BD".
        EXPECT_EQ(titlesOf(redone.slidesRemoved, before, after).size(),
                  qsizetype(qstrlen(c.removed)));
        // Undo announces the inverse: what came goes and what went comes.
        EXPECT_EQ(undone.slidesRemoved.size(), redone.slidesInserted.size());
        EXPECT_EQ(undone.slidesInserted.size(), redone.slidesRemoved.size());
        document.undoStack()->undo();
        EXPECT_EQ(document.deck(), before);
    }
}

TEST(DeckDocumentEdits, InsertedSlidesKeepTheirIdentityUnlessTaken)
{
    DeckDocument document(lettered(QStringLiteral("AB")));
    // A new slide keeps its id. A copy of a slide already in the deck gets a fresh id, and so does
    // a default Slide with a null id.
    Slide fresh = newSlide();
    Slide taken = document.deck().slides[0];
    Slide blank;
    const QList<QUuid> ids = document.insertSlides(0, {fresh, taken, blank});
    ASSERT_EQ(ids.size(), 3);
    EXPECT_EQ(ids[0], fresh.id);
    EXPECT_NE(ids[1], taken.id);
    EXPECT_FALSE(ids[2].isNull());
    QSet<QUuid> unique;
    for (const Slide &slide : document.deck().slides)
        unique.insert(slide.id);
    // A and B plus three inserted slides give five distinct ids, all from one step.
    EXPECT_EQ(unique.size(), 5);
    EXPECT_EQ(document.undoStack()->count(), 1);
}

TEST(DeckDocumentEdits, RevertPutsBackTheSavedDeckAndClearsTheHistory)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Deck.kestova"));
    DeckDocument document(lettered(QStringLiteral("AB")));
    ASSERT_FALSE(document.saveAs(path));
    document.deleteSlides(idsOf(document, "A"));
    ChangeLog log(document);
    QSignalSpy modified(&document, &DeckDocument::modifiedChanged);

    // revertToSaved returns no error on success. It restores the deck saved before the deletion,
    // empties the undo stack and emits modifiedChanged once.
    EXPECT_FALSE(document.revertToSaved());
    EXPECT_EQ(outline(document.deck()), QStringLiteral("A B"));
    EXPECT_EQ(document.undoStack()->count(), 0);
    EXPECT_FALSE(document.isModified());
    ASSERT_EQ(modified.count(), 1);
    ASSERT_EQ(log.changes.size(), 1);
    EXPECT_EQ(log.changes[0].cause, DeckChange::Cause::revert);
    EXPECT_TRUE(log.changes[0].wholeDeck);

    DeckDocument untitled(lettered(QStringLiteral("A")));
    // A document never saved has no path to revert from, and fails with noSuchFile.
    EXPECT_EQ(untitled.revertToSaved(), PackageError::noSuchFile());
}

// Saving in the background writes the deck as it was when the save began; an
// edit made meanwhile leaves the document modified.
TEST(DeckDocumentSaving, AnEditDuringABackgroundSaveStaysUnsaved)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Deck.kestova"));
    DeckDocument document(lettered(QStringLiteral("AB")));
    ASSERT_FALSE(document.saveAs(path));
    const QUuid a = idOf(document, QStringLiteral("A"));
    document.editSlide(
        a, [](Slide &slide) { slide.title = "Saved"; }, "Typing", "title");
    QSignalSpy finished(&document, &DeckDocument::saveFinished);

    // The save is still running when saveAsync returns, so the edit below lands during it.
    document.saveAsync();
    EXPECT_TRUE(document.isSaving());
    document.editSlide(
        a, [](Slide &slide) { slide.title = "Saved later"; }, "Typing", "title");
    ASSERT_TRUE(finished.wait(test::expectedWaitMs));

    // saveFinished carries success first and the error text second, which is empty on success.
    EXPECT_EQ(finished.at(0).at(0).toBool(), true);
    EXPECT_TRUE(finished.at(0).at(1).toString().isEmpty());
    EXPECT_FALSE(document.isSaving());
    EXPECT_TRUE(document.isModified());
    // The typing after the save began is a step of its own: undoing it
    // reaches the saved deck.
    document.undoStack()->undo();
    EXPECT_FALSE(document.isModified());
    EXPECT_EQ(outline(document.deck()), QStringLiteral("Saved B"));
    auto saved = DeckDocument::open(path);
    ASSERT_TRUE(saved);
    EXPECT_EQ(outline(saved->deck()), QStringLiteral("Saved B"));
}

TEST(DeckDocumentSaving, SavesRequestedBackToBackRunInOrder)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("First.kestova"));
    const QString second = dir.filePath(QStringLiteral("Second.kestova"));
    DeckDocument document(lettered(QStringLiteral("AB")));
    QStringList order;
    QObject::connect(&document, &DeckDocument::saveFinished,
                     [&](bool succeeded, const QString &error) {
                         EXPECT_TRUE(succeeded) << error.toStdString();
                         order.append(document.path());
                     });

    // The first save writes the deck before the deletion: the first package opens as "A B".
    document.saveAsAsync(first);
    document.deleteSlides(idsOf(document, "A"));
    document.saveAsAsync(second);
    document.saveAsync();
    // None of the saves has finished yet, so the deletion is still unsaved.
    EXPECT_TRUE(document.isModified());
    QSignalSpy finished(&document, &DeckDocument::saveFinished);
    // Waits until three saves are announced, or until a wait times out.
    while (order.size() < 3 && finished.wait(test::expectedWaitMs)) {
    }

    // The path is read as each save finishes. The saveAsync after saveAsAsync(second) saves to
    // second, in request order.
    EXPECT_EQ(order, (QStringList{first, second, second}));
    EXPECT_FALSE(document.isModified());
    EXPECT_FALSE(document.isSaving());
    EXPECT_EQ(outline(DeckDocument::open(first)->deck()), QStringLiteral("A B"));
    EXPECT_EQ(outline(DeckDocument::open(second)->deck()), QStringLiteral("B"));
}

TEST(DeckDocumentSaving, FailedAndWaitedForSaves)
{
    QTemporaryDir dir;
    DeckDocument document(lettered(QStringLiteral("AB")));
    document.deleteSlides(idsOf(document, "A"));
    QSignalSpy finished(&document, &DeckDocument::saveFinished);

    // Nowhere to save in place yet.
    document.saveAsync();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_EQ(finished.at(0).at(1).toString(), PackageError::noSuchFile().message);

    // A folder that cannot be made: the save fails and the document stays
    // modified.
    const QString blocker = dir.filePath(QStringLiteral("file"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    document.saveAsAsync(blocker + QStringLiteral("/inside/Deck.kestova"));
    document.waitForSave();
    ASSERT_EQ(finished.count(), 2);
    EXPECT_FALSE(finished.at(1).at(0).toBool());
    EXPECT_FALSE(finished.at(1).at(1).toString().isEmpty());
    EXPECT_TRUE(document.isModified());
    // A failed Save As does not adopt its path.
    EXPECT_TRUE(document.path().isEmpty());

    // waitForSave runs every requested save to its end, and a synchronous
    // save waits for them too.
    const QString path = dir.filePath(QStringLiteral("Deck.kestova"));
    document.saveAsAsync(path);
    document.saveAsync();
    // The synchronous save returns no error after the queued Save As and save have run, and the
    // document ends at the new path.
    EXPECT_FALSE(document.save());
    EXPECT_EQ(finished.count(), 4);
    EXPECT_FALSE(document.isSaving());
    EXPECT_FALSE(document.isModified());
    EXPECT_EQ(document.path(), path);
}

// Any sequence of commands undoes back to the deck it started from and redoes
// to the deck it ended with, one step per command.
TEST(DeckDocumentEdits, RandomCommandsUndoAndRedoExactly)
{
    // A fixed seed makes the command sequence the same on every run.
    QRandomGenerator random(20261214);
    DeckDocument document(lettered(QStringLiteral("ABCDEFGH")));
    const Deck start = document.deck();
    const auto someIds = [&] {
        QList<QUuid> ids;
        for (const Slide &slide : document.deck().slides) {
            if (random.bounded(3) == 0)
                ids.append(slide.id);
        }
        return ids;
    };
    // Gives -1 through 11 against a deck starting at 8 slides, so commands also get indexes past
    // both ends.
    const auto anyIndex = [&] { return qsizetype(random.bounded(-1, 12)); };
    const auto anyId = [&] {
        const auto &slides = document.deck().slides;
        // A null id when the deck is empty. Commands given it must make no step.
        return slides.isEmpty() ? QUuid() : slides[random.bounded(int(slides.size()))].id;
    };
    int steps = 0;
    for (int round = 0; round < 300; ++round) {
        const int before = document.undoStack()->count();
        switch (random.bounded(9)) {
        case 0: {
            Slide slide = newSlide();
            slide.title = QString::number(round);
            document.insertSlides(anyIndex(), {slide});
            break;
        }
        case 1:
            document.duplicateSlides(someIds());
            break;
        case 2:
            document.moveSlides(someIds(), anyIndex());
            break;
        case 3:
            document.dropSlides(someIds(), anyIndex(),
                                random.bounded(2) ? std::optional(anyId()) : std::nullopt);
            break;
        case 4:
            // Deleting only above four slides keeps the deck from emptying out.
            if (document.deck().slides.size() > 4)
                document.deleteSlides(someIds());
            break;
        case 5:
            document.groupSlides(anyId(), someIds());
            break;
        case 6:
            document.removeSection(anyId());
            break;
        case 7:
            document.removeFromSection(someIds());
            break;
        case 8:
            document.editSlide(
                anyId(), [round](Slide &slide) { slide.notes = QString::number(round); },
                QStringLiteral("Notes"));
            break;
        }
        // A command may make no step when it changes nothing, but never more than one.
        ASSERT_LE(document.undoStack()->count() - before, 1);
        steps = document.undoStack()->count();
    }
    // More than 100 of the 300 rounds must have made a step, so the undo and redo below cover real
    // work.
    ASSERT_GT(steps, 100);
    const Deck end = document.deck();
    // No undo happens during the loop, so undoing steps times reaches the deck the loop started
    // from.
    for (int i = 0; i < steps; ++i)
        document.undoStack()->undo();
    EXPECT_EQ(document.deck(), start);
    for (int i = 0; i < steps; ++i)
        document.undoStack()->redo();
    EXPECT_EQ(document.deck(), end);
}
