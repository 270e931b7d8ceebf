#pragma once

#include <QDateTime>
#include <QString>
#include <QTimer>
#include <QWebEnginePage>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWebEngineDownloadRequest;
class QWebEngineLoadingInfo;

namespace kestova {

class PackageSite;

// How far a page of slide content got with its latest load.
struct WebLoadStatus
{
    enum class State { idle, loading, loaded, failed };

    State state = State::idle;
    // Why the load failed; empty in every other state.
    QString message;

    bool operator==(const WebLoadStatus &) const = default;
};

// Why a slide whose address is no loadable one (see place_in_package.h)
// shows no page.
QString unloadableAddressText();
// Why a load ended that the engine never sent to a server (it takes some
// addresses, such as one of megabytes, and says nothing).
QString unrequestedAddressText();

// A page of slide content. It records the outcome of its latest load, so that
// whoever takes over a page loaded off-screen knows its state, and it gives up
// a load whose server has not begun to answer within the time-out, or stops
// in the middle of its answer: the engine itself would wait for ever. Every
// load ends in a state that shows: one that brings no document keeps the page
// shown before it, or, where none of the slide's shows, fails with words for
// why (no page in the answer, a redirect where a slide may not go, a file to
// download in place of the slide's page). A download the page starts itself
// is refused without a word. The page takes for a load only what the engine
// tells after it was given that load: it gives the engine a load only once
// the engine has told all of the ones before.
class WebPage : public QWebEnginePage
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultLoadTimeout{60'000};

    // Content JavaScript on, windows opened by scripts only in answer to the
    // user; the engine's own error pages off, since the pane shows failures
    // itself.
    explicit WebPage(QWebEngineProfile *profile, QObject *parent = nullptr);

    WebLoadStatus loadStatus() const { return m_status; }
    void setLoadTimeout(std::chrono::milliseconds timeout);

    // Loads the address of a slide, or `url`, a place the slide's page went
    // to, in place of whatever the page loads: the page then ends on this
    // load alone, whatever the engine still tells of the ones before. A page
    // of a deck's package loads from the package's site (see
    // package_site.h); an address that is no loadable one fails at once. From
    // then on the page goes, by itself or at the user's click, only where
    // such an address may go (see `mayGoTo`). The load is timed from now:
    // the engine starts none for some addresses, and says nothing.
    //
    // A load of another address than the document shown, or one given
    // while the engine has yet to tell all of what the page loads (its
    // renderer stops a document only once it answers, or never), comes out
    // as `loadMovedOut`, for a fresh page to make, while someone follows
    // that signal; the page is left as it was. A page nobody replaces waits
    // for the engine's end of what it loaded before.
    void loadSlideAddress(const QUrl &address) { loadSlideAddress(address, address); }
    void loadSlideAddress(const QUrl &address, const QUrl &url);
    const QUrl &slideAddress() const { return m_slideAddress; }
    // Web pages, and for a page of a deck's package, the pages of that
    // package's site; a page not yet given a slide's address goes to web
    // pages only.
    bool mayGoTo(const QUrl &url) const;
    // The address of the document the page shows, as a slide would name
    // it: a page of the deck's package by its file, not its site.
    QUrl shownAddress() const;

    // A clearing gave the page's profile a new storage while the page still
    // shows what it loaded from the old one. From now on, while someone
    // follows `navigationMovedOut`, the page makes none of its own
    // navigations there: each comes out as that signal, for a page of the
    // current storage to make. Form submissions and the redirects of a load
    // under way stay, since a form's body cannot be carried over.
    void leaveGivenUpStorage();
    bool isInGivenUpStorage() const { return m_inGivenUpStorage; }
    // The engine cut the page's connections (a clearing ended the HTTP
    // sign-ins of its storage, see WebProfileStore::clearGivenUpStorages): a
    // load whose document had not begun to arrive will never end, so it
    // fails now.
    void loseConnections();
    // The engine has let go of the connections it cut (see
    // SiteDataEraser::clear). What the documents the page showed then still
    // await on them (a script's request, an image, a frame) would never come:
    // it ends now, failing, as a stop ends it. A page that has begun another
    // load since is left alone.
    void endLostRequests();

signals:
    void loadStatusChanged(const kestova::WebLoadStatus &status);
    void navigationMovedOut(const QUrl &url);
    // Asks for `loadSlideAddress(address, url)` in a fresh page, in place of
    // this one. Told inside that call, never inside the engine's own.
    void loadMovedOut(const QUrl &address, const QUrl &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    // Posts `marker` on the queue the engine posts its reports on, behind
    // all it has posted so far (see Load). Virtual so that a check of the
    // page's order can hold one back.
    virtual void postMarker(std::function<void()> marker);
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int lineNumber, const QString &sourceID) override;

private:
    // Identifies the committed document; it changes once a response has begun
    // to arrive for a new load.
    struct CommittedDocument
    {
        int historyCount = 0;
        int historyIndex = -1;
        QDateTime lastVisited;

        bool operator==(const CommittedDocument &) const = default;
    };

    // One load of the page's main frame, from its start to its end.
    //
    // The engine tells of one loading session at a time, by no name of its
    // own: a start, then an end, each queued in the order it happened. A
    // navigation it begins while it tells of another joins that one, with
    // no start of its own. So the page gives the engine a load only once
    // the engine has told all it loaded, and posts a marker on the same
    // queue as it does: what comes before the marker is of what came before.
    // The engine begins the load a moment later; it asks the page whether
    // it may, in that moment, and the page posts a second marker then: the
    // first end told after that is the end of the session the load went in,
    // whether it opened one or joined one the document shown had begun.
    struct Load
    {
        // Tells a load from the ones before it, in the answers of its checks.
        quint64 number = 0;
        // What the engine is given; empty for a load the page began itself.
        QUrl target;
        // Where it began, then each address a redirect took it to, in the
        // engine's own form too.
        QList<QUrl> addresses;
        // Asked for by loadSlideAddress: a file in place of its page is the
        // slide's failure, not a download the page started.
        bool ofSlideAddress = false;
        // The engine was given it; a load the page began was given already.
        bool given = true;
        // The marker posted as it was given has come: what the engine tells
        // from now on, it told after it was given this load.
        bool heard = true;
        // The engine took it up: it began its navigation.
        bool taken = true;
        // Its request went out: the engine took it up or told of its start.
        bool started = false;
        // The engine told of its end; a load that brought no document may
        // still learn that its answer was a file to download.
        bool ended = true;
        // A redirect took it where a slide may not go.
        bool redirectRefused = false;
        // Once given up with its document made, the mark of the question
        // put to that document, whether any of it arrived, and the words
        // for the load's failure if none did.
        QString documentQuestion;
        QString whyEmpty;
        // What the page showed before it, and the document it had when the
        // engine was given the load.
        WebLoadStatus statusBefore;
        CommittedDocument documentBefore;
    };

    // Starts the record of a new load; the status stays as it is.
    void beginLoad(const QUrl &url, bool ofSlideAddress);
    // Stops what the page loads. True when the engine has told all of it,
    // the end of what it began and the start of what it was given, so that
    // whatever it tells of the page's loads from now on is of a load given
    // after.
    bool stopForNewLoad();
    // Gives the engine the load begun, once it loads nothing else.
    void giveLoad();
    void sendLoad();
    void onLoadHeard();
    // The engine takes up the load under way, at `url`.
    void takeLoad(const QUrl &url);
    bool loadUnderWay() const;
    bool documentArrived() const;
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void onLoadStarted(const QUrl &url);
    void onLoadEnded(const QWebEngineLoadingInfo &info);
    void onUrlChanged(const QUrl &url);
    // Ends a load within the document shown, once the page has reached it.
    void reachWithinDocument(const QUrl &url);
    // Ends the load under way, which the engine stopped (on purpose, or
    // since its answer held no page).
    void endStoppedLoad();
    void onLoadTimedOut();
    // Ends the load under way: failed with `why`, or with `whyEmpty` when
    // the server sent the headers of its document but none of it, unless
    // some of it arrived and shows.
    void giveUpLoad(const QString &why, const QString &whyEmpty);
    void failLoad(const QString &why);
    // Fails the load under way and stops it.
    void stopLoad(const QString &why);
    void onDownloadRequested(QWebEngineDownloadRequest *download);
    void setStatus(const WebLoadStatus &status);
    CommittedDocument committedDocument() const;

    WebLoadStatus m_status;
    QUrl m_slideAddress;
    // The site of the deck's package whose page the slide shows, opened at
    // the load of the slide's address, and the slide's page in it; none for
    // any other address.
    std::shared_ptr<PackageSite> m_site;
    QUrl m_pageInSite;
    QTimer m_loadTimer;
    // Runs from the end of a load that brought no document until a file
    // to download, which the engine tells of after that end, would have
    // been told of.
    QTimer m_downloadWait;
    Load m_load;
    // Navigations of the page refused while it loaded nothing, each of which
    // the engine tells of as a session of its own, until it has told of
    // their start.
    QList<QUrl> m_refusedLoads;
    // A session the engine tells of that is no load of the page's (a
    // refused navigation, or one the document shown began before the engine
    // took up the load it was given): its end is no load's end.
    bool m_ignoredSession = false;
    // A load the engine was given but has not taken up: it may still begin
    // it at any time (it posts some, and refuses some without a word).
    bool m_untaken = false;
    bool m_inGivenUpStorage = false;
    // The load under way or last ended when the page lost its connections.
    std::optional<quint64> m_connectionsLostAtLoad;
};

} // namespace kestova
