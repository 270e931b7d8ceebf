#pragma once

#include <QMetaEnum>
#include <QPalette>
#include <QStringList>

// Checks of the colours a widget is drawn in.
namespace kestova::test {

// Where `shown` gives another colour than `expected`: each group and role,
// named, with both colours; empty where they agree throughout.
inline QStringList differingColors(const QPalette &expected, const QPalette &shown)
{
    const QMetaEnum groups = QMetaEnum::fromType<QPalette::ColorGroup>();
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    QStringList differences;
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto colorRole = QPalette::ColorRole(role);
            if (shown.color(group, colorRole) == expected.color(group, colorRole))
                continue;
            differences.append(QStringLiteral("%1 %2: %3 for %4")
                                   .arg(QLatin1String(groups.valueToKey(group)),
                                        QLatin1String(roles.valueToKey(role)),
                                        shown.color(group, colorRole).name(),
                                        expected.color(group, colorRole).name()));
        }
    }
    return differences;
}

} // namespace kestova::test
