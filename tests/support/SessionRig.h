/*
 * Sets up a DetectorSession for tests inside a temporary working folder, with a manual clock, a
 * memory channel and port roots that point into that folder. Each signal the session emits appends
 * its name to heard, in emission order, and the slots ignore the signal's arguments. feed pushes
 * detector bytes and ticks the poll cycle until the channel is drained. silence moves the clock
 * and ticks once. The destructor destroys the session before switching back to the old folder, so
 * the session is gone before the working folder changes.
 */
#pragma once

#include "common/Clock.h"
#include "connection/MemoryChannel.h"
#include "connection/PollCycle.h"
#include "session/DetectorSession.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// A session in a fresh working folder; every signal it publishes is written down by name.
struct SessionRig {
    QTemporaryDir dir;
    // Initialised before the constructor body runs, so it holds the folder from before the switch.
    QString oldDir = QDir::currentPath();
    ManualClock clock;
    MemoryChannel channel;
    std::unique_ptr<DetectorSession> session;
    QStringList heard;

    // wallMs is the manual clock's starting wall time; the default is ManualClock's own.
    explicit SessionRig(qint64 wallMs = ManualClock::DefaultWallMs) : clock(wallMs) {
        QDir::setCurrent(dir.path());
        DetectorSession::Setup setup;
        setup.clock = &clock;
        setup.channel = &channel;
        setup.portRoots.dev = dir.filePath(QStringLiteral("dev"));
        setup.portRoots.sysClassTty = dir.filePath(QStringLiteral("sys"));
        session = std::make_unique<DetectorSession>(setup);
        listen();
    }
    ~SessionRig() {
        session.reset();
        QDir::setCurrent(oldDir);
    }

    void listen() {
        DetectorSession* s = session.get();
        // Makes one slot per signal name; what points to a string literal, so the captured pointer
        // stays valid. Using the session as context object ties each connection to the session's
        // lifetime.
        const auto name = [this](const char* what) { return [this, what] { heard << what; }; };
        QObject::connect(s, &DetectorSession::signalJudged, s, name("signalJudged"));
        QObject::connect(s, &DetectorSession::averageJudged, s, name("averageJudged"));
        QObject::connect(s, &DetectorSession::eventsFound, s, name("eventsFound"));
        QObject::connect(s, &DetectorSession::messageJudged, s, name("messageJudged"));
        QObject::connect(s, &DetectorSession::hintSuggested, s, name("hintSuggested"));
        QObject::connect(s, &DetectorSession::thresholdListsChanged, s,
                         name("thresholdListsChanged"));
        QObject::connect(s, &DetectorSession::detectorIdentified, s, name("detectorIdentified"));
        QObject::connect(s, &DetectorSession::linkReset, s, name("linkReset"));
        QObject::connect(s, &DetectorSession::pageLeft, s, name("pageLeft"));
        QObject::connect(s, &DetectorSession::pageEntered, s, name("pageEntered"));
        QObject::connect(s, &DetectorSession::alignmentLeft, s, name("alignmentLeft"));
    }

    void feed(const QByteArray& bytes) {
        channel.push(bytes);
        // One push can need several ticks; the loop stops only once every byte has been taken.
        while (channel.bytesAvailable() > 0)
            session->pollCycle().Tick();
    }
    void silence(qint64 ms) {
        // A single tick after the jump, so the session meets the whole quiet interval in one step.
        clock.advance(ms);
        session->pollCycle().Tick();
    }
};
