/*
 * Turns a CrossingPlan into indented JSON and back, holding times as milliseconds in memory and as
 * seconds in the file. Parse checks the format version, then reads every header field through
 * number(), whole() and text(), which write a Russian problem on failure, then each point through
 * parsePoint(), and finally lets PlanProblem() judge the whole plan; the first failing stage
 * refuses the file. Load() and Save() wrap this with file reading and the checked save, adding the
 * path to the problem.
 */
#include "crossing/PlanFile.h"

#include "common/SafeSave.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace planfile {

namespace {

// Converts between the milliseconds of the plan and the seconds of the file.
constexpr double MsPerSecond = 1000.0;

// Kinds go out as an array of {kind key, count} pairs, in the order the point holds them.
QJsonObject pointObject(const PlanPoint& p) {
    QJsonArray kinds;
    for (const KindCount& k : p.kinds)
        kinds.append(QJsonObject{{QStringLiteral("kind"), kindKey(k.kind)},
                                 {QStringLiteral("count"), k.count}});
    return QJsonObject{{QStringLiteral("distance_m"), p.distanceM},
                       {QStringLiteral("note"), p.note},
                       {QStringLiteral("kinds"), kinds}};
}

// A field that must be there with the right type; `problem` names it otherwise.
std::optional<double> number(const QJsonObject& o, const char* key, QString* problem) {
    const QJsonValue v = o.value(QLatin1String(key));
    // isDouble() is true for every JSON number, integers included; NaN and infinities are still
    // refused.
    if (!v.isDouble() || !std::isfinite(v.toDouble())) {
        *problem = QStringLiteral("поле «%1» отсутствует или не число").arg(QLatin1String(key));
        return std::nullopt;
    }
    return v.toDouble();
}

// Accepts only integral values within a million either way, so the conversion to int cannot
// overflow: 170.0 passes, 170.5 and 1e9 are refused.
std::optional<int> whole(const QJsonObject& o, const char* key, QString* problem) {
    const auto v = number(o, key, problem);
    if (!v)
        return std::nullopt;
    if (*v != std::floor(*v) || std::abs(*v) > 1e6) {
        *problem = QStringLiteral("поле «%1» не целое число").arg(QLatin1String(key));
        return std::nullopt;
    }
    return int(*v);
}

std::optional<QString> text(const QJsonObject& o, const char* key, QString* problem) {
    const QJsonValue v = o.value(QLatin1String(key));
    // An absent text field reads as empty, but one present with another type (a number, null) is
    // refused.
    if (v.isUndefined())
        return QString();
    if (!v.isString()) {
        *problem = QStringLiteral("поле «%1» не текст").arg(QLatin1String(key));
        return std::nullopt;
    }
    return v.toString();
}

std::optional<PlanPoint> parsePoint(const QJsonValue& value, int index, QString* problem) {
    // Points are numbered from 1 in the problem text, so the engineer can count them in the file.
    const QString where = QStringLiteral("точка %1: ").arg(index + 1);
    if (!value.isObject()) {
        *problem = where + QStringLiteral("не объект");
        return std::nullopt;
    }
    const QJsonObject o = value.toObject();
    PlanPoint p;
    QString fieldProblem;
    const auto distance = number(o, "distance_m", &fieldProblem);
    // Both fields are read before the check; when both fail, the note's message is the one kept.
    const auto note = text(o, "note", &fieldProblem);
    if (!distance || !note) {
        *problem = where + fieldProblem;
        return std::nullopt;
    }
    p.distanceM = *distance;
    p.note = *note;
    const QJsonValue kinds = o.value(QStringLiteral("kinds"));
    if (!kinds.isArray()) {
        *problem = where + QStringLiteral("нет списка видов пересечения «kinds»");
        return std::nullopt;
    }
    for (const QJsonValue& k : kinds.toArray()) {
        const QJsonObject ko = k.toObject();
        const auto kind = kindOfKey(ko.value(QStringLiteral("kind")).toString());
        if (!kind) {
            *problem = where + QStringLiteral("неизвестный вид пересечения «%1»")
                                   .arg(ko.value(QStringLiteral("kind")).toString());
            return std::nullopt;
        }
        // Only the whole-number check happens here; any other limit on the count is left to
        // PlanProblem().
        const auto count = whole(ko, "count", &fieldProblem);
        if (!count) {
            *problem = where + fieldProblem;
            return std::nullopt;
        }
        // A kind listed twice for one point is refused rather than summed or overwritten.
        for (const KindCount& seen : std::as_const(p.kinds))
            if (seen.kind == *kind) {
                *problem = where + QStringLiteral("вид «%1» указан дважды").arg(kindText(*kind));
                return std::nullopt;
            }
        p.kinds << KindCount{*kind, *count};
    }
    return p;
}

} // namespace

QByteArray Serialise(const CrossingPlan& plan) {
    QJsonArray points;
    for (const PlanPoint& p : plan.points)
        points.append(pointObject(p));
    const QJsonObject root{
        {QStringLiteral("format"), FormatVersion},
        {QStringLiteral("site"), plan.site},
        {QStringLiteral("section"), plan.section},
        {QStringLiteral("weather"), plan.weather},
        {QStringLiteral("person_height_cm"), plan.person.heightCm},
        {QStringLiteral("person_weight_kg"), plan.person.weightKg},
        {QStringLiteral("section_length_m"), plan.sectionLengthM},
        {QStringLiteral("rest_s"), double(plan.restMs) / MsPerSecond},
        {QStringLiteral("window_s"), double(plan.windowMs) / MsPerSecond},
        {QStringLiteral("reserve_db"), plan.reserveDb},
        {QStringLiteral("points"), points},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<CrossingPlan> Parse(const QByteArray& bytes, QString* problem) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // A syntax error leaves the document null and reports the byte offset; valid JSON that is not
    // an object, such as an array, is reported as not a plan.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        *problem =
            doc.isNull()
                ? QStringLiteral("файл повреждён (ошибка разбора в позиции %1)").arg(error.offset)
                : QStringLiteral("файл не является планом проверки");
        return std::nullopt;
    }
    const QJsonObject root = doc.object();
    // The version is checked before anything else, so a file of another format fails on that and
    // not on a field it lacks.
    const auto format = whole(root, "format", problem);
    if (!format)
        return std::nullopt;
    if (*format != FormatVersion) {
        *problem = QStringLiteral("версия формата %1 не поддерживается").arg(*format);
        return std::nullopt;
    }
    CrossingPlan plan;
    // All header fields are read before one check; each failure overwrites `problem`, so the last
    // failing field is the one named.
    const auto site = text(root, "site", problem);
    const auto section = text(root, "section", problem);
    const auto weather = text(root, "weather", problem);
    const auto height = whole(root, "person_height_cm", problem);
    const auto weight = whole(root, "person_weight_kg", problem);
    const auto length = number(root, "section_length_m", problem);
    const auto rest = number(root, "rest_s", problem);
    const auto window = number(root, "window_s", problem);
    const auto reserve = number(root, "reserve_db", problem);
    if (!site || !section || !weather || !height || !weight || !length || !rest || !window ||
        !reserve)
        return std::nullopt;
    plan.site = *site;
    plan.section = *section;
    plan.weather = *weather;
    plan.person = TestPerson{*height, *weight};
    plan.sectionLengthM = *length;
    // Seconds are rounded to the nearest millisecond: 2.5004 s becomes 2500 ms.
    plan.restMs = qint64(std::llround(*rest * MsPerSecond));
    plan.windowMs = qint64(std::llround(*window * MsPerSecond));
    plan.reserveDb = *reserve;
    const QJsonValue points = root.value(QStringLiteral("points"));
    if (!points.isArray()) {
        *problem = QStringLiteral("нет списка точек «points»");
        return std::nullopt;
    }
    const QJsonArray list = points.toArray();
    // The first bad point stops the load and its message, with its number, is the one reported.
    for (int i = 0; i < list.size(); ++i) {
        const auto point = parsePoint(list[i], i, problem);
        if (!point)
            return std::nullopt;
        plan.points << *point;
    }
    // Field by field checks pass here; PlanProblem() judges the plan as a whole, and any text it
    // returns refuses the file.
    const QString wrong = PlanProblem(plan);
    if (!wrong.isEmpty()) {
        *problem = wrong;
        return std::nullopt;
    }
    return plan;
}

LoadResult Load(const QString& path) {
    const QString what = QStringLiteral("Не удалось загрузить план проверки");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt,
                safesave::ProblemText(what, path, safesave::ReasonText(errno, file.error()))};
    QString problem;
    // Parse() gives the problem without the path; Load() adds it.
    auto plan = Parse(file.readAll(), &problem);
    if (!plan)
        return {std::nullopt, safesave::ProblemText(what, path, problem)};
    return {plan, {}};
}

QString Save(const QString& path, const CrossingPlan& plan) {
    // SaveWhole() keeps the old file when any step fails; its reason is wrapped with the path.
    const safesave::Result result = safesave::SaveWhole(path, Serialise(plan));
    if (result.ok)
        return {};
    return safesave::ProblemText(QStringLiteral("Не удалось сохранить план проверки"), path,
                                 result.reason);
}

} // namespace planfile
