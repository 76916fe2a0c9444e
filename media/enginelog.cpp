#include "enginelog.h"

#include "logging.h"
#include "standarderror.h"

namespace {

constexpr int perFile = 20;
constexpr qsizetype remembered = 1000;

} // namespace

void EngineLog::take(const QString& level, const QString& prefix, const QString& text)
{
    const QString line = QStringLiteral("mpv %1 [%2]: %3").arg(level, prefix, text.trimmed());
    // The probes of decoders for hardware that is not there fail at every
    // start on most machines: no fault, and the video plays decoded in software.
    if (isAbsentHardwareProbe(text)) {
        qCDebug(lcEngine).noquote() << line;
        return;
    }
    if (m_told.contains(line) || m_ofThisFile >= perFile) {
        qCDebug(lcEngine).noquote() << line;
        if (m_ofThisFile == perFile) {
            qCWarning(lcEngine) << "mpv: more messages about this file are left out";
            ++m_ofThisFile;
        }
        return;
    }
    if (m_told.size() < remembered)
        m_told.insert(line);
    ++m_ofThisFile;
    qCWarning(lcEngine).noquote() << line;
}
