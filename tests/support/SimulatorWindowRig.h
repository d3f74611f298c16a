#pragma once

// For window tests that link detector_sim_engine: the real main window on its real port
// against the detector simulator on a pseudo-terminal, both on the test's event loop.

#include "SimulatedDetector.h"

#include "MainWindowParts.h"
#include "window/WindowPages.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <memory>

constexpr int PortNumber = 7;

// A working folder whose settings file maps COM7 to a link to the simulator's terminal and
// remembers it as the last port; no other serial device is listed.
struct SimulatorRig : SimulatedDetector {
    QTemporaryDir dir;
    QString oldDir = QDir::currentPath();
    std::unique_ptr<DetectorSession> session;
    std::unique_ptr<TfmMain> window;

    SimulatorRig() {
        QDir::setCurrent(dir.path());
        QDir(dir.path()).mkpath(QStringLiteral("dev"));
        QDir(dir.path()).mkpath(QStringLiteral("sys"));
        const QString link = dir.filePath(QStringLiteral("detector"));
        linkAs(link);
        QFile ini(dir.filePath(QStringLiteral("VelmoraTuner.ini")));
        ini.open(QIODevice::WriteOnly);
        ini.write(QStringLiteral("[Ports]\nCOM%1=%2\n").arg(PortNumber).arg(link).toUtf8());
        ini.close();
    }
    ~SimulatorRig() {
        window.reset();
        session.reset();
        sim.reset();
        QDir::setCurrent(oldDir);
    }

    // With `pages`, the window gets the program's own pages, as the program entry gives them.
    TfmMain& start(const Clock* clock, bool pages = false) {
        DetectorSession::Setup setup;
        setup.clock = clock;
        setup.portRoots.dev = dir.filePath(QStringLiteral("dev"));
        setup.portRoots.sysClassTty = dir.filePath(QStringLiteral("sys"));
        session = std::make_unique<DetectorSession>(setup);
        window = std::make_unique<TfmMain>(*session);
        if (pages)
            new WindowPages(*window);
        window->show();
        sim->start();
        return *window;
    }

    QString text(const char* name) const {
        return window->findChild<QLabel*>(QLatin1String(name))->text();
    }
    int visibleTabs() const {
        auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("pcMain"));
        int count = 0;
        for (int i = 0; i < tabs->count(); ++i)
            count += tabs->isTabVisible(i) ? 1 : 0;
        return count;
    }
    QByteArray settings() const {
        QFile file(dir.filePath(QStringLiteral("VelmoraTuner.ini")));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
};
