#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace kestova {

// Each stored enumeration specialises this with its case names, in declaration
// order; the names are what deck.json holds.
template <typename E> struct EnumNames;

template <typename E>
concept NamedEnum = std::is_enum_v<E> && requires
{
    EnumNames<E>::names.size();
};

template <NamedEnum E> QString rawValue(E value)
{
    const std::u16string_view name = EnumNames<E>::names[static_cast<std::size_t>(value)];
    return QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size()));
}

// Exact, case-sensitive match; any other text gives nothing.
template <NamedEnum E> std::optional<E> fromRawValue(QStringView name)
{
    const auto &names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (name == QStringView(names[i].data(), static_cast<qsizetype>(names[i].size())))
            return static_cast<E>(i);
    }
    return std::nullopt;
}

template <NamedEnum E> constexpr auto allCases()
{
    std::array<E, EnumNames<E>::names.size()> cases{};
    for (std::size_t i = 0; i < cases.size(); ++i)
        cases[i] = static_cast<E>(i);
    return cases;
}

template <NamedEnum E> std::size_t qHash(E value, std::size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(value), seed);
}

} // namespace kestova
