#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <functional>

class QWebEnginePage;
class QWebEngineProfile;

namespace kestova {

class SiteDataEraser;

// One emptying of one engine storage: see SiteDataEraser::clear. It deletes
// itself after `finished`.
class SiteDataClearing : public QObject
{
    Q_OBJECT

public:
    ~SiteDataClearing() override;

    // Whether `finished` has been decided, and how.
    bool isFinished() const { return m_finished; }
    bool cleared() const { return m_cleared; }

signals:
    // True once the engine has emptied the storage; false when it refused
    // or did not answer in time, so that something may be left.
    void finished(bool cleared);

private:
    friend class SiteDataEraser;

    SiteDataClearing(QWebEnginePage *inspected, std::function<bool()> cutConnections,
                     QObject *parent);
    void finish(bool cleared);

    // A page of the storage that shows nothing; owned.
    QPointer<QWebEnginePage> m_inspected;
    // Run once, when the storage is emptied or the clearing ends.
    std::function<bool()> m_cutConnections;
    bool m_finished = false;
    bool m_cleared = false;
};

// Empties engine storages of everything sites stored in them, for every site
// at once, whether or not a page or frame of that site is open: local and
// session storage (also that of the pages on screen), IndexedDB (the engine
// closes the connections pages hold open), Cache Storage, service workers,
// WebSQL, the file systems (the FileSystem API's and the origin-private one)
// and the HTTP cache. Cookies are not touched. No page is reloaded and no
// page script sees anything of it.
//
// The engine does this through its DevTools protocol, which Qt reaches only
// through a DevTools frontend page: the eraser keeps one, in a profile of its
// own that keeps nothing on disk, which loads the frontend's document and
// nothing of its scripts. It inspects one storage at a time, through a page
// of that storage that shows nothing. Main thread only.
class SiteDataEraser : public QObject
{
    Q_OBJECT

public:
    // How long the engine may take to answer, once the frontend is ready for
    // a storage, before that storage's clearing counts as failed.
    static constexpr std::chrono::milliseconds answerTimeout{5'000};
    // How long the frontend may take to load for a storage. It starts a
    // process of its own the first time, which took 25 to over 30 s on a
    // machine running ten times as many busy programs as it has cores.
    static constexpr std::chrono::milliseconds frontendTimeout{60'000};

    explicit SiteDataEraser(QObject *parent = nullptr);
    ~SiteDataEraser() override;

    // Empties the storage of `inspected`, a page that shows nothing, which
    // the clearing takes over and deletes once done. The clearing starts at
    // once, or after those asked for earlier; `finished` comes on a later
    // turn of the event loop.
    //
    // Once the storage is emptied (or, failing that, as the clearing ends),
    // `cutConnections` runs, which may make the engine replace the storage's
    // network context, and tells whether it did. The engine lets go of the
    // old context's connections on its network thread, a while later: until
    // then, a request of the storage's pages may still go out on one, and is
    // never answered. So the clearing then ends only once the engine has
    // answered a command that it takes up on that thread after letting go of
    // them; stopping the pages then ends every request left on them, and
    // those made later fail at once.
    SiteDataClearing *clear(QWebEnginePage *inspected, std::function<bool()> cutConnections = {});

    // For tests: what the engine does with each command a clearing sends,
    // by the command's method. Without a function (the default) it answers
    // as it will.
    enum class TestAnswer {
        given,   // as the engine answers
        refused, // the engine refuses it (it gets a method it does not know)
        never,   // the answer is dropped, as if the engine never answered
    };
    static void setAnswersForTesting(std::function<TestAnswer(const QString &method)> answer);

private:
    class FrontendPage;

    void startNext();
    void frontendLoaded(bool ok);
    void send();
    void answered(int id, bool ok);
    void emptied();
    void finishCurrent(bool cleared);
    void dropFrontend();

    QWebEngineProfile *m_profile = nullptr;
    FrontendPage *m_frontend = nullptr;
    QList<QPointer<SiteDataClearing>> m_queue;
    QPointer<SiteDataClearing> m_current;
    // The frontend has loaded its document for the current clearing.
    bool m_frontendReady = false;
    // The commands of the current clearing sent so far, by identifier, and
    // those still unanswered.
    QHash<int, QString> m_sent;
    QSet<QString> m_pending;
    int m_nextId = 1;
    QTimer m_limit;
    QTimer m_resend;
};

} // namespace kestova
