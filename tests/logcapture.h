/*
 * Swaps in a Qt message handler for the lifetime of one object and keeps the messages as lines a
 * test can search. The handler is a plain function without an object, so it finds the lists
 * through static pointers that the constructor sets and the destructor clears; two captures must
 * therefore not overlap.
 */
#pragma once
// Every log line while a LogCapture lives, as "category: message"; the
// warnings and errors also by themselves.

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringList>

#include <string>

class LogCapture {
public:
    LogCapture()
    {
        s_lines = &m_lines;
        s_warnings = &m_warnings;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        // The former handler returns before the pointers are cleared.
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
        s_warnings = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QStringList& lines() const { return m_lines; }
    const QStringList& warnings() const { return m_warnings; }
    QStringList matching(const QString& pattern) const { return m_lines.filter(QRegularExpression(pattern)); }
    std::string all() const { return m_lines.join('\n').toStdString(); }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        const QString line = QString::fromLatin1(context.category) + QStringLiteral(": ") + message;
        if (s_lines)
            s_lines->append(line);
        // Everything above information counts, critical messages included.
        if (s_warnings && type != QtDebugMsg && type != QtInfoMsg)
            s_warnings->append(line);
    }

    QStringList m_lines;
    QStringList m_warnings;
    QtMessageHandler m_previous = nullptr;
    static inline QStringList* s_lines = nullptr;
    static inline QStringList* s_warnings = nullptr;
};
