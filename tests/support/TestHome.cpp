/*
 * Saves LEDGORA_HOME in the initializer list, before the constructor body overwrites it, and
 * writes it back on destruction.
 */
#include "TestHome.h"

#include <QtGlobal>

namespace testsupport {

TestHome::TestHome() : m_previous(qgetenv("LEDGORA_HOME"))
{
    qputenv("LEDGORA_HOME", m_dir.path().toLocal8Bit());
}

TestHome::~TestHome()
{
    qputenv("LEDGORA_HOME", m_previous);
}

QString sourceResources()
{
    return qEnvironmentVariable("LEDGORA_RESOURCES");
}

} // namespace testsupport
