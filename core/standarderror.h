#pragma once
// Libraries that write straight to standard error (libvdpau, FFmpeg's
// loader of NVIDIA's libraries, Mesa) would put lines without time or
// category between the log's. While a StandardErrorCapture lives, standard
// error is a pipe whose lines a thread of its own turns into log lines of
// lcLibraries, and the log writes to the stream standard error was before.
// Child processes get that stream back as their standard error, so that
// none writes into a pipe that goes with this process. Unix only; elsewhere
// it does nothing.

#include <QLoggingCategory>
#include <QStringView>

#include <memory>

// Lines that libraries wrote to standard error themselves.
Q_DECLARE_LOGGING_CATEGORY(lcLibraries)

// Whether a message of a library or of the media engine tells only that a
// hardware decoder or its driver is not there, as the engine's probes of
// every kind of decoder find on any machine that lacks one: e.g. "Cannot
// load libcuda.so.1", "Failed to open VDPAU backend ...". Such lines are for
// the debug level: they come at every start and are no fault. Never throws.
bool isAbsentHardwareProbe(QStringView message) noexcept;

// While one lives, standard error is the stream it was before the capture
// took it over, for a child process started meanwhile: the toolkit may
// start one by vfork or posix_spawn, where no fork handler runs, and a
// child must not write into a pipe that goes with this process. Without
// a capture it does nothing. For the GUI thread; never throws.
class RealStandardErrorForChildren {
public:
    RealStandardErrorForChildren();
    ~RealStandardErrorForChildren();
    RealStandardErrorForChildren(const RealStandardErrorForChildren&) = delete;
    RealStandardErrorForChildren& operator=(const RealStandardErrorForChildren&) = delete;

private:
    int m_pipe = -1; // the capture's end, put back at the end
};

class StandardErrorCapture {
public:
    // Takes standard error over. Where it cannot (no pipe, no thread) it
    // leaves standard error as it is, says so in the log and is inactive.
    // Call it after useLogFormat(): that reads what standard error is.
    StandardErrorCapture();
    // Gives standard error back once the lines still in the pipe are
    // logged. Never throws.
    ~StandardErrorCapture();
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    bool active() const { return m_state != nullptr; }

    struct State;

private:
    std::unique_ptr<State> m_state;
};
