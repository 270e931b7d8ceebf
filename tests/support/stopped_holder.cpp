#include "support/stopped_holder.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <utility>

namespace kestova::test {

Stopped::Stopped(qint64 id) : m_id(id)
{
    EXPECT_EQ(::kill(pid_t(m_id), SIGSTOP), 0);
}

void Stopped::goOn()
{
    if (m_id > 0)
        ::kill(pid_t(std::exchange(m_id, 0)), SIGCONT);
}

} // namespace kestova::test
