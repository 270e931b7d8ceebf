#pragma once

#include <QUrl>

namespace kestova {

// An address together with the text it was read or typed as. The parsed
// address writes its scheme and host in lower case; the text keeps them as
// they were written, so a deck saved again holds the same bytes and a field
// shows what the user typed. Two stored addresses are equal only when their
// texts are, so a change of capitals is a change of the deck.
class StoredUrl : public QUrl
{
public:
    StoredUrl() = default;
    // The address's own text.
    StoredUrl(const QUrl &url) : QUrl(url), m_text(url.toString(QUrl::FullyEncoded)) {}
    // `text` is what `url` was parsed from.
    StoredUrl(const QUrl &url, const QString &text) : QUrl(url), m_text(text) {}

    const QString &text() const { return m_text; }

    friend bool operator==(const StoredUrl &a, const StoredUrl &b)
    {
        return a.m_text == b.m_text && static_cast<const QUrl &>(a) == b;
    }
    // Beside a plain address only the addresses count.
    friend bool operator==(const StoredUrl &a, const QUrl &b)
    {
        return static_cast<const QUrl &>(a) == b;
    }

private:
    QString m_text;
};

} // namespace kestova
