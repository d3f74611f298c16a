// detector-sim: a simulated detector on a pseudo-terminal, for the demo and manual sessions.

#include "DetectorSimulator.h"
#include "SimCommandLine.h"
#include "SimConsole.h"
#include "SimDayTemplate.h"
#include "SimObservationWriter.h"
#include "SimPseudoTerminal.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTime>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// These are the two ends of a socket pair: the signal handler writes to index 1, and the event
// loop watches index 0.
int g_signalPipe[2] = {-1, -1};

// Runs inside a signal handler, so it does nothing but write one byte; the event loop does the
// rest. The write's result is ignored, since a single pending byte is enough to wake the loop.
void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// Ctrl+C, kill and a closed terminal end the program through the event loop, so the
// pseudo-terminal is closed and the link removed on the way out.
void quitOnTerminationSignals(QCoreApplication& app) {
    // If the pair cannot be made, no handlers are installed and the signals keep their default
    // action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(qintptr(g_signalPipe[0]), QSocketNotifier::Read, &app);
    // The byte is never read, so the notifier may fire again. Repeated quit() calls do no harm.
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    // sa_flags stays zero, so there is no SA_RESTART, and blocking calls interrupted by these
    // signals fail with EINTR.
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &action, nullptr);
}

// Each line is flushed at once, so output reaches a pipe or file immediately and in the order it
// was printed.
void printLine(FILE* stream, const QString& text) {
    std::fputs(qPrintable(text), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// Reads whole lines from standard input without ever blocking the event loop: one read() per
// readiness notice never blocks. (Standard input is not made non-blocking: that flag would
// stay on the user's terminal after the program ends.)
class ConsoleInput : public QObject {
public:
    ConsoleInput(SimConsole& console, QCoreApplication& app) : m_console(console), m_app(app) {
        // F_GETFD fails when descriptor 0 is not open. Then no notifier is created and no console
        // commands are read.
        if (::fcntl(0, F_GETFD) == -1)
            return; // no standard input at all
        m_notifier = new QSocketNotifier(0, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &ConsoleInput::readAvailable);
    }

private:
    void readAvailable() {
        char buffer[1024];
        // One read per readiness notice. The notifier reported data, so this returns without
        // blocking even though standard input stays in blocking mode.
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        // End of file or a real error disables the notifier, which would otherwise fire without
        // end. EAGAIN and EINTR are transient and leave it enabled.
        if (n <= 0) {
            // End of input (or a background run with none): keep simulating.
            if (n == 0 || (errno != EAGAIN && errno != EINTR))
                m_notifier->setEnabled(false);
            return;
        }
        m_pending.append(buffer, int(n));
        int end;
        // Only complete lines are executed; a partial line waits in m_pending. For example, "ab"
        // followed by "c\n" runs "abc" once.
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_pending.left(end));
            m_pending.remove(0, end + 1);
            const SimConsole::Reply reply = m_console.execute(line);
            if (!reply.text.isEmpty())
                printLine(reply.ok ? stdout : stderr, reply.text);
            // quit() takes effect only after this slot returns, so later lines from the same read
            // still run.
            if (reply.quit)
                m_app.quit();
        }
    }

    SimConsole& m_console;
    QCoreApplication& m_app;
    QSocketNotifier* m_notifier = nullptr;
    QByteArray m_pending;
};

// The scenario the options name, with the moment the line starts for it: today at the
// scenario's time of day unless --start says otherwise.
std::optional<simscenario::Scenario> scenarioOfOptions(const SimOptions& o, QDateTime* lineStart,
                                                       QString* error) {
    // The time of day is the scenario start if given, else the observation start's time, else
    // invalid. The date is the observation start's, else today.
    const QTime timeOfDay = o.scenarioStart.isValid()      ? o.scenarioStart
                            : o.observationStart.isValid() ? o.observationStart.time()
                                                           : QTime();
    const QDate date =
        o.observationStart.isValid() ? o.observationStart.date() : QDate::currentDate();
    // Without a chosen time, the scenario is built at the current time, and its startTime stays
    // whatever scenarioOf chose.
    const QTime at = timeOfDay.isValid() ? timeOfDay : QTime::currentTime();
    std::optional<simscenario::Scenario> s = simscenario::scenarioOf(
        o.scenario, o.settings.seed, QDateTime(date, at), o.lengthMs, o.settings.sectionM(), error);
    if (!s)
        return s;
    // An explicit time of day overrides the scenario's own start. An observation start then fixes
    // the line's start exactly; otherwise the line starts today at the scenario's start time.
    if (timeOfDay.isValid())
        s->startTime = timeOfDay;
    *lineStart = o.observationStart.isValid() ? o.observationStart : QDateTime(date, s->startTime);
    return s;
}

// Writes the observation without a terminal and returns the exit code. It returns 2 when the
// scenario cannot be built and 1 when writing fails. On success it returns 0 after printing the
// chunks, the truth path and a summary.
int writeObservationNow(const SimOptions& o) {
    QDateTime start;
    QString error;
    const std::optional<simscenario::Scenario> scenario = scenarioOfOptions(o, &start, &error);
    if (!scenario) {
        printLine(stderr, QStringLiteral("detector-sim: ") + error);
        return 2;
    }
    SimObservationJob job;
    job.folder = o.writeObservation;
    job.start = start;
    job.scenario = *scenario;
    job.settings = o.settings;
    job.compressionLevel = o.compressionLevel;
    SimObservationResult result;
    const auto log = [&o](const QString& line) {
        if (!o.quiet)
            printLine(stderr, line);
    };
    if (!writeObservation(job, &result, &error, log)) {
        printLine(stderr, QStringLiteral("detector-sim: ") + error);
        return 1;
    }
    for (const QString& chunk : result.chunks)
        printLine(stdout, chunk);
    printLine(stdout, result.truthPath);
    QStringList kinds;
    // One "kind count" item per entry of result.kinds, in the container's iteration order.
    for (auto it = result.kinds.cbegin(); it != result.kinds.cend(); ++it)
        kinds << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    printLine(stdout, QStringLiteral("%1 frames over %2, %3 events; %4 bytes in %5 chunks "
                                     "(%6 unpacked); written in %7 s")
                          .arg(result.frames)
                          .arg(simscenario::formatOffset(scenario->lengthMs))
                          .arg(scenario->events.size())
                          .arg(result.bytes)
                          .arg(result.chunks.size())
                          .arg(result.unpackedBytes)
                          .arg(double(result.elapsedMs) / 1000.0, 0, 'f', 1));
    printLine(stdout, QStringLiteral("truth: ") + kinds.join(QStringLiteral(", ")));
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("detector-sim"));
    quitOnTerminationSignals(app);

    SimOptions options;
    QString message;
    bool exitOk = false;
    // exitOk separates an exit the parser requests with success (stdout, code 0) from an error
    // (stderr, code 2).
    if (!parseSimCommandLine(QCoreApplication::arguments(), options, &message, &exitOk)) {
        printLine(exitOk ? stdout : stderr,
                  exitOk ? message : QStringLiteral("detector-sim: ") + message);
        return exitOk ? 0 : 2;
    }

    // Printing the scenario and writing an observation both return before any pseudo-terminal is
    // opened.
    if (options.printScenario) {
        QDateTime start;
        const auto scenario = scenarioOfOptions(options, &start, &message);
        if (!scenario) {
            printLine(stderr, QStringLiteral("detector-sim: ") + message);
            return 2;
        }
        std::fputs(simscenario::print(*scenario).toUtf8().constData(), stdout);
        return 0;
    }
    if (!options.writeObservation.isEmpty())
        return writeObservationNow(options);

    SimPseudoTerminal pty;
    if ((!options.linkPath.isEmpty() && !pty.setLink(options.linkPath, &message)) ||
        !pty.open(&message)) {
        printLine(stderr, QStringLiteral("detector-sim: ") + message);
        return 1;
    }
    // The slave path goes to stdout, and is printed again on every portChanged signal.
    printLine(stdout, QStringLiteral("PTY ") + pty.slavePath());

    // The simulator is given the master side's descriptor; the slave path is what a client opens.
    DetectorSimulator simulator(pty.masterFd(), options.settings);
    simulator.setPseudoTerminal(&pty);
    if (!options.logFile.isEmpty() && !simulator.setLogFile(options.logFile, &message)) {
        printLine(stderr, QStringLiteral("detector-sim: ") + message);
        return 1;
    }
    if (!options.quiet) {
        QObject::connect(&simulator, &DetectorSimulator::eventLogged, [](const QString& line) {
            printLine(stderr,
                      QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz  ")) + line);
        });
    }
    QObject::connect(&simulator, &DetectorSimulator::portChanged,
                     [](const QString& path) { printLine(stdout, QStringLiteral("PTY ") + path); });

    SimConsole console(simulator);
    // Start commands run before any streaming begins. The first one that fails ends the program
    // with code 2.
    for (const QString& command : options.startCommands) {
        const SimConsole::Reply reply = console.execute(command);
        if (!reply.ok) {
            printLine(stderr, QStringLiteral("detector-sim: ") + reply.text);
            return 2;
        }
    }
    for (const SimOptions::TimedCommand& timed : options.timed) {
        // Timers count from this point but fire only once exec() runs. The lambda copies the
        // command text and holds console and app by reference, and both live until main returns.
        QTimer::singleShot(timed.atMs, &simulator, [&console, &app, command = timed.command] {
            const SimConsole::Reply reply = console.execute(command);
            if (!reply.text.isEmpty())
                printLine(reply.ok ? stdout : stderr, reply.text);
            if (reply.quit)
                app.quit();
        });
    }
    // A scenario takes precedence over a replay file, and either one over streaming at start.
    if (!options.scenario.isEmpty()) {
        // The line start is discarded here, since playScenario is given only the scenario.
        QDateTime unused;
        const auto scenario = scenarioOfOptions(options, &unused, &message);
        if (!scenario || !simulator.playScenario(*scenario, options.truthFile,
                                                 options.scenarioSkipQuiet, &message)) {
            printLine(stderr, QStringLiteral("detector-sim: ") + message);
            return 2;
        }
    } else if (!options.replayFile.isEmpty()) {
        if (!simulator.replayFile(options.replayFile, options.replaySpeed, options.replayLoop,
                                  &message)) {
            printLine(stderr, QStringLiteral("detector-sim: ") + message);
            return 2;
        }
    } else if (options.streamAtStart) {
        simulator.start();
    }

    // Created after the start and timed commands are set up; it lives on main's stack until exec()
    // returns.
    ConsoleInput input(console, app);
    return app.exec();
}
