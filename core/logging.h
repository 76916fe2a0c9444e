#pragma once
// The program's log: one line per event on standard error, through Qt's
// logging categories, so that QT_LOGGING_RULES switches them as in any Qt
// program. Info and above are on by default; debug lines (the steps that
// were skipped) on request, e.g. QT_LOGGING_RULES="loopplayer.steps.debug=true".

#include <QLoggingCategory>

// Start, settings read, Apply, the end of the program.
Q_DECLARE_LOGGING_CATEGORY(lcLaunch)
// What the player window read and does.
Q_DECLARE_LOGGING_CATEGORY(lcPlayer)
// Each play's start, end and stop with its reason.
Q_DECLARE_LOGGING_CATEGORY(lcMedia)
// The media engine's own warnings and errors.
Q_DECLARE_LOGGING_CATEGORY(lcEngine)
// What the desktop around the player is asked: the focus taken back, the
// overview closed; the desktop services that were not there (debug).
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)
// Steps that a skip-on-failure handler skipped.
Q_DECLARE_LOGGING_CATEGORY(lcSteps)

// Sets the form of each line on standard error. Under systemd, when
// standard error is the journal's stream (JOURNAL_STREAM names it), each
// line starts with the priority in the form the journal reads there ("<4>"
// for a warning) and carries no time of its own, the journal adding it;
// otherwise each line starts with the local time. The category, and the
// level from warning up, follow in words either way. QT_MESSAGE_PATTERN
// still overrides it.
void useLogFormat();

// Whether standard error is the stream JOURNAL_STREAM names: its
// "device:inode" matches what standard error is. Never throws.
bool standardErrorIsJournal();

// The debug line of a skipped step: which step (from its type's name) and
// why. Never throws.
void logSkippedStep(const char* stepType, const char* why) noexcept;
