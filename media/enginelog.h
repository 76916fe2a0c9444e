#pragma once
// The engine's own warnings and errors in the log (loopplayer.mpv), kept
// few: some come at every play (a hardware decoder that is not there), and
// a damaged file can bring one per frame. Each line is told once, and only
// the first few of each file; the rest go to the debug level.

#include <QSet>
#include <QString>

class EngineLog {
public:
    // A new file opens: its first few lines are told again.
    void fileOpened() { m_ofThisFile = 0; }
    // One of the engine's messages: its level ("warn", "error"...), the
    // part of the engine it comes from, and its text.
    void take(const QString& level, const QString& prefix, const QString& text);

private:
    int m_ofThisFile = 0; // lines told about the current file
    QSet<QString> m_told;
};
