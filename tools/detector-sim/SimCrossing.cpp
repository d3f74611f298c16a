/*
 * Models a person crossing the beam: a table of crossing kinds, the depth of the signal fall from
 * position, posture and speed, how long a crossing lasts, and the fall over that time. The fall
 * follows a sin² bump whose peak comes from fallPercent and whose length comes from durationMs,
 * and firstPastMs inverts that bump for a threshold. readPlan expands each point's kinds and
 * counts into a flat list of crossings that carry no speed of their own.
 */
#include "SimCrossing.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace simcrossing {

namespace {

// Lookups scan this table in order and take the first key that matches, compared case-sensitively.
const Kind Kinds[] = {
    {QStringLiteral("walk"), Posture::Upright, 1.5}, {QStringLiteral("run"), Posture::Upright, 5.5},
    {QStringLiteral("bent"), Posture::Bent, 1.2},    {QStringLiteral("crawl"), Posture::Crawl, 0.3},
    {QStringLiteral("slow"), Posture::Upright, 0.1},
};

double postureFactor(Posture posture) {
    switch (posture) {
    case Posture::Upright:
        return 1.0;
    case Posture::Bent:
        return 0.7;
    case Posture::Crawl:
        return 0.4;
    }
    return 1.0;
}

// Below this speed the detector's band takes only part of the change.
constexpr double FullBandSpeedMps = 0.5;
constexpr double SlowestShare = 0.7;

} // namespace

std::optional<Kind> kindOfKey(const QString& key) {
    for (const Kind& k : Kinds)
        if (k.key == key)
            return k;
    return std::nullopt;
}

QStringList kindKeys() {
    QStringList keys;
    for (const Kind& k : Kinds)
        keys << k.key;
    return keys;
}

double fallPercent(double distanceM, double sectionM, Posture posture, double speedMps) {
    if (sectionM <= 0)
        return 0;
    const double x = std::clamp(distanceM / sectionM, 0.0, 1.0);
    // The beam's cross-section grows as sqrt(x (1 − x)) from the units to the middle.
    const double place = std::sqrt(4.0 * x * (1.0 - x));
    // Speeds of 0.5 m/s and above take the full fall; slower ones scale linearly from 0.7 at
    // standstill, so 'slow' at 0.1 m/s gets 0.76. An upright walker in the middle (place 1) falls
    // 80 %; at a quarter of the section place is √0.75 ≈ 0.87, about 69 %.
    const double speed = speedMps >= FullBandSpeedMps
                             ? 1.0
                             : SlowestShare + (1.0 - SlowestShare) * speedMps / FullBandSpeedMps;
    return UprightMiddleFall * place * postureFactor(posture) * speed;
}

qint64 durationMs(double speedMps, double pace) {
    constexpr double MsPerSecond = 1000.0;
    if (speedMps <= 0 || pace <= 0)
        return 0;
    // Time to cross the 2 m beam: walking at 1.5 m/s takes 1333 ms, and at pace 2 about 667 ms.
    return qint64(std::llround(BeamWidthM / speedMps / pace * MsPerSecond));
}

double fallAt(qint64 elapsedMs, qint64 durationMs, double fall) {
    if (elapsedMs < 0 || elapsedMs >= durationMs || durationMs <= 0)
        return 0;
    const double s = std::sin(std::numbers::pi * double(elapsedMs) / double(durationMs));
    return fall * s * s;
}

qint64 firstPastMs(qint64 durationMs, double fall, double threshold) {
    if (fall < threshold || fall <= 0 || durationMs <= 0)
        return -1;
    // fall · sin²(π t / d) = threshold
    const double t = std::asin(std::sqrt(threshold / fall)) / std::numbers::pi;
    return qint64(std::floor(t * double(durationMs)));
}

std::optional<QList<Crossing>> readPlan(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    const QJsonObject root = doc.object();
    const QJsonValue points = root.value(QStringLiteral("points"));
    if (!doc.isObject() || !points.isArray()) {
        *error = QStringLiteral("%1 is not a crossing plan").arg(path);
        return std::nullopt;
    }
    QList<Crossing> crossings;
    for (const QJsonValue& p : points.toArray()) {
        const double distance = p[QStringLiteral("distance_m")].toDouble(-1);
        for (const QJsonValue& k : p[QStringLiteral("kinds")].toArray()) {
            const QString key = k[QStringLiteral("kind")].toString();
            const int count = k[QStringLiteral("count")].toInt();
            // A point without distance_m reads as -1 and fails here, as do unknown kinds and
            // counts below 1; a point with no kinds adds nothing.
            if (distance < 0 || !kindOfKey(key) || count < 1) {
                *error = QStringLiteral("%1: a point or kind that cannot be crossed").arg(path);
                return std::nullopt;
            }
            for (int i = 0; i < count; ++i)
                crossings << Crossing{distance, key, std::nullopt};
        }
    }
    if (crossings.isEmpty()) {
        *error = QStringLiteral("%1 holds no crossings").arg(path);
        return std::nullopt;
    }
    return crossings;
}

} // namespace simcrossing
