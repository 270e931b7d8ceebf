#pragma once

#include <QtGlobal>

namespace kestova::test {

// Stops the process `id` as Ctrl+Z or a debugger does, and lets it go on
// again when this goes.
class Stopped
{
public:
    explicit Stopped(qint64 id);
    ~Stopped() { goOn(); }
    Stopped(const Stopped &) = delete;
    Stopped &operator=(const Stopped &) = delete;

    void goOn();

private:
    qint64 m_id;
};

} // namespace kestova::test
