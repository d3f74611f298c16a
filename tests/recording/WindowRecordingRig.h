#pragma once

// The program as it runs, for recordings made end to end: the real main window with the pages
// the program installs into it (the Range page with its settings strip, oscillogram and
// recording box), its port and poll cycle, against the detector simulator on a pseudo-terminal,
// in a working folder of its own.

#include "FakeUsbAdapter.h"
#include "RecordingRig.h"

#include "DetectorSimulator.h"
#include "SimPseudoTerminal.h"

#include "MainWindowParts.h"
#include "charts/RangeOscillogram.h"
#include "common/Clock.h"
#include "connection/PollCycle.h"
#include "pages/PropertiesLogic.h"
#include "protocol/Telemetry.h"
#include "recording/RecordingBox.h"
#include "window/WindowPages.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace window_recording {

constexpr int PortNumber = 7;

// A working folder whose settings file maps COM7 to the simulator's terminal and plots 20 points
// a second, so that the oscillogram's condition events follow the detector closely; the window
// on the system clock, with the program's own pages, as the program entry builds it.
struct Rig {
    QTemporaryDir dir;
    QString oldDir = QDir::currentPath();
    SimPseudoTerminal pty;
    std::unique_ptr<DetectorSimulator> sim;
    std::unique_ptr<DetectorSession> session;
    std::unique_ptr<TfmMain> window;
    WindowPages* pages = nullptr;
    QStringList problems;
    bool ready = false;
    // The window's clock; the system's unless a test gives its own before start().
    const Clock* clock = &SystemClock::instance();
    // The USB adapters in the rig's /dev and /sys (useUsbAdapter): the simulator's first.
    std::vector<FakeUsbAdapter*> usbAdapters;
    std::unique_ptr<FakeUsbAdapter> adapter;

    Rig() {
        QString error;
        QDir::setCurrent(dir.path());
        QDir(dir.path()).mkpath(QStringLiteral("dev"));
        QDir(dir.path()).mkpath(QStringLiteral("sys"));
        const QString link = dir.filePath(QStringLiteral("detector"));
        ready = pty.open(&error) && pty.setLink(link, &error);
        if (!ready)
            qWarning("%s", qPrintable(error));
        QFile ini(dir.filePath(QStringLiteral("VelmoraTuner.ini")));
        ini.open(QIODevice::WriteOnly);
        ini.write(QStringLiteral("[Ports]\nCOM%1=%2\n[Filter]\nSelect=%3\n")
                      .arg(PortNumber)
                      .arg(link)
                      .arg(SelectFilterItems().indexOf(QStringLiteral("20")))
                      .toUtf8());
        ini.close();
        SimSettings settings;
        // Few cycle frames between the signals: a change of the level shows in the signal
        // for a while before the next Average message reports it.
        settings.signalsPerCycleFrame = 6;
        sim = std::make_unique<DetectorSimulator>(pty.masterFd(), settings);
        sim->setPseudoTerminal(&pty);
    }

    QString devRoot() const { return dir.filePath(QStringLiteral("dev")); }
    QString sysRoot() const { return dir.filePath(QStringLiteral("sys")); }

    // The simulator's terminal becomes a USB adapter with a serial number, /dev/ttyUSB0
    // (COM101), remembered as the last port; nothing in [Ports].
    bool useUsbAdapter() {
        QFile::remove(dir.filePath(QStringLiteral("detector")));
        QFile ini(dir.filePath(QStringLiteral("VelmoraTuner.ini")));
        ini.open(QIODevice::WriteOnly);
        ini.write(QStringLiteral("[Connection]\nComPort=101\n[Filter]\nSelect=%1\n")
                      .arg(SelectFilterItems().indexOf(QStringLiteral("20")))
                      .toUtf8());
        ini.close();
        adapter = std::make_unique<FakeUsbAdapter>(
            devRoot(), sysRoot(), QStringLiteral("A10KXYZ1"),
            QStringLiteral("usb-FTDI_FT232R_USB_UART_A10KXYZ1-if00-port0"),
            QStringLiteral("pci-0000:00:14.0-usb-0:2:1.0-port0"));
        usbAdapters.insert(usbAdapters.begin(), adapter.get());
        return adapter->plugIn(QStringLiteral("ttyUSB0"),
                               [this](const QString& node) { return pty.setLink(node); });
    }
    // The adapter is pulled out: the terminal hangs up, its node and links go.
    void pullAdapter() {
        adapter->pull([this] { sim->unplug(); });
    }
    // Plugged in again as /dev/<tty>: a new terminal behind it, the simulator on it.
    bool plugAdapterIn(const QString& tty) {
        return adapter->plugIn(tty, [this](const QString& node) {
            QString error;
            const bool placed = pty.setLink(node, &error) && sim->replug(&error);
            if (!placed)
                qWarning("%s", qPrintable(error));
            return placed;
        });
    }
    ~Rig() {
        window.reset();
        session.reset();
        sim.reset();
        QDir::setCurrent(oldDir);
    }

    // `stream`: the simulator starts its generated telemetry (a replay starts on its own).
    TfmMain& start(bool stream = true) {
        DetectorSession::Setup setup;
        setup.clock = clock;
        setup.portRoots.dev = devRoot();
        setup.portRoots.sysClassTty = sysRoot();
        // What the system says of the rig's adapters, in place of the machine's own.
        setup.portDetails = [this] {
            QList<PortDetails> details;
            for (const FakeUsbAdapter* a : usbAdapters)
                if (!a->name.isEmpty())
                    details << a->details();
            return details;
        };
        session = std::make_unique<DetectorSession>(setup);
        window = std::make_unique<TfmMain>(*session);
        pages = new WindowPages(*window);
        // Problems are collected instead of shown in a modal box the test could not answer.
        box().setProblemReporter([this](const QString& message) { problems << message; });
        window->show();
        window->activateWindow();
        if (stream)
            sim->start();
        return *window;
    }

    RecordingBox& box() { return *pages->recordingBox(); }
    AlarmRecorder& recorder() { return box().recorder(); }
    const RecordingCounters& conditions() { return window->session().recordingState().counters; }
    unsigned reportedState() { return window->session().pollCycle().telemetry().state(); }
    // The events' labels in the order recorded, a snapshot that could not be written (a queue
    // overrun on a slow machine, marked as lost in the summary) included.
    QStringList labels() {
        QStringList labels;
        const QString lost = QString::fromUtf8(AlarmRecorder::LostMark);
        for (QString name : recorder().RecordingIndex()) {
            if (name.endsWith(lost))
                name.chop(lost.size());
            if (name.endsWith(QStringLiteral(".png")))
                labels << name.mid(24).chopped(4); // after "yyyy-MM-dd hh'mm'ss.zzz "
        }
        return labels;
    }
    bool recorded(const QString& label) { return labels().contains(label); }
    int alarmsRecorded() { return labels().filter(QRegularExpression("^Тревога \\d+$")).size(); }
    const RangeChartModel& chart() { return pages->oscillogram().model(); }
    int chartPoints() { return chart().series(RangeSeries::Signal).count(); }

    // Connected, on the Range page, recording.
    bool startRecording() {
        TfmMain& w = start();
        if (!QTest::qWaitFor([&] { return w.session().connected() && w.shortcuts().active(); },
                             10000) ||
            !QTest::qWaitFor([&] { return w.pages().activePage() == DisplayPage::Range; }, 5000))
            return false;
        QTest::keyClick(&w, Qt::Key_F6);
        return recorder().isRecording();
    }
    QStringList summaryLines() {
        recorder().waitForSnapshots();
        return decode1251(readBytes(recorder().summaryPath()))
            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    // The detector goes through an alarm and a malfunction, each recorded with its end, and
    // reports normal again. A failure fails the calling test.
    void passAlarmAndFault() {
        sim->setAlarm(true);
        QTRY_VERIFY_WITH_TIMEOUT(recorded(QStringLiteral("Тревога 1")), 5000);
        sim->setAlarm(false);
        QTRY_VERIFY_WITH_TIMEOUT(recorded(QStringLiteral("Норма")), 5000);
        sim->setFault(true);
        QTRY_VERIFY_WITH_TIMEOUT(recorded(QStringLiteral("Неисправность")), 5000);
        sim->setFault(false); // its end records nothing
        QTRY_COMPARE_WITH_TIMEOUT(reportedState(), unsigned(ModeNormal), 5000);
    }

    // The engineer picks an item of a list of the settings strip.
    bool choose(const char* name, const QString& item) {
        auto* list = window->findChild<QComboBox*>(QLatin1String(name));
        const int index = list ? list->findText(item) : -1;
        if (index < 0)
            return false;
        list->setCurrentIndex(index);
        emit list->activated(index);
        return true;
    }
};

} // namespace window_recording
