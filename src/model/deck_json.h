#pragma once

#include "deck.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace kestova {

class JsonWriter;

// Why deck.json could not be read or written: the path of the offending key
// ("slides[2].reveal"; empty when the file as a whole is wrong) and what was
// wrong with its value.
struct DeckCodingError
{
    QString keyPath;
    QString problem;

    // The text shown to the user, "slides[2].reveal: expected a string".
    QString message() const;

    bool operator==(const DeckCodingError &) const = default;
};

// Either the coded value or the error that prevented it; never both, never a
// partial value.
template <typename T> class DeckCodingResult
{
public:
    DeckCodingResult(T value) : m_result(std::in_place_index<0>, std::move(value)) {}
    DeckCodingResult(DeckCodingError error) : m_result(std::in_place_index<1>, std::move(error)) {}

    bool hasValue() const { return m_result.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    const T &value() const & { return std::get<0>(m_result); }
    T &&value() && { return std::get<0>(std::move(m_result)); }
    const T &operator*() const & { return value(); }
    const T *operator->() const { return &value(); }

    const DeckCodingError &error() const { return std::get<1>(m_result); }

private:
    std::variant<T, DeckCodingError> m_result;
};

// Reads the bytes of deck.json: missing keys get their defaults, names of
// older versions are mapped to current ones, out-of-range numbers are clamped,
// unknown keys are ignored. Any other fault fails the whole read.
DeckCodingResult<Deck> readDeck(const QByteArray &json);

// Writes deck.json as indented UTF-8 with the keys of every object sorted.
// A number that is not finite fails the write.
DeckCodingResult<QByteArray> writeDeck(const Deck &deck);

// An identifier as deck files write it: upper case, without braces.
QString uuidText(const QUuid &id);

// Writes one action exactly as deck.json holds it, in the writer's style. On
// an error the writer holds a partial text and must be dropped.
std::optional<DeckCodingError> writeSlideAction(JsonWriter &json, const SlideAction &action);

} // namespace kestova
