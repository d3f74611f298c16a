/*
 * Writes a section passport as Windows-1251 text in bracketed sections of key=value lines, and
 * reads it back with strict checks. Write emits the sections in a fixed order, closed by [End],
 * with a digest and fingerprint computed from the values. Reader first parses every line into
 * sections and keys, refusing unknown, repeated, binary or unterminated content. It then reads
 * header, detector, settings, tables and an optional baseline, stops at the first error, and
 * finally checks the digest and fingerprint against the values read. Load and Save add file access
 * and messages that name the path.
 */
#include "passport/PassportFile.h"

#include "common/Cp1251.h"
#include "common/SafeSave.h"
#include "pages/RangeSettingsLogic.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace passport {

namespace {

// Writing and reading use this one pattern, and date() requires the text to round-trip through it
// exactly.
constexpr char DateFormat[] = "yyyy-MM-dd HH:mm:ss";
// Number of threshold codes on a unit whose cs is 0; readSettings uses ThresholdCodeCount when cs
// is 1.
constexpr int ThresholdCodesWithoutCs = 19;
constexpr int PositionSymbols = 14; // A ... N
constexpr int MaxNumber = 127;

const char* const KindKeys[3] = {"PP", "MP", "BP"};

// 'g' with 15 significant digits writes whole values without a fraction, e.g. 40.0 as "40".
QString realText(double value) {
    return QString::number(value, 'g', 15);
}

// A text value stays on its line: a backslash and line breaks are escaped.
QString escaped(const QString& text) {
    // The backslash is escaped first, so text the user typed as a backslash followed by n comes
    // back as those two characters and not as a line break.
    QString out;
    for (QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

// Any other escaped character stands for itself, and a lone backslash at the very end is kept as
// is.
QString unescaped(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size()) {
            ++i;
            if (text[i] == QLatin1Char('n'))
                out += QLatin1Char('\n');
            else if (text[i] == QLatin1Char('r'))
                out += QLatin1Char('\r');
            else
                out += text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

// --- Reading: lines into sections and keys, each remembering its line ---------------------

struct Entry {
    QString value;
    // The line the value came from, used as the location of any error about it.
    int line = 0;
};

struct Section {
    QString name; // as the file spells it
    // Missing keys are reported at this line.
    int line = 0;
    QHash<QString, Entry> keys; // lower-case key
};

// Known sections and their keys; a key or section not listed is refused, so a file of
// another program or a newer format with an unknown field never half-loads.
QStringList keysOf(const QString& section) {
    // Built once on first use.
    static const QHash<QString, QStringList> known = [] {
        QHash<QString, QStringList> k;
        k[QStringLiteral("passport")] = {QStringLiteral("format"),  QStringLiteral("version"),
                                         QStringLiteral("saved"),   QStringLiteral("site"),
                                         QStringLiteral("section"), QStringLiteral("note"),
                                         QStringLiteral("digest"),  QStringLiteral("fingerprint")};
        k[QStringLiteral("detector")] = {QStringLiteral("dev"),  QStringLiteral("model"),
                                         QStringLiteral("freq"), QStringLiteral("cs"),
                                         QStringLiteral("prog"), QStringLiteral("out")};
        k[QStringLiteral("settings")] = {
            QStringLiteral("reg"),    QStringLiteral("ctrlppmp"), QStringLiteral("dist"),
            QStringLiteral("senspp"), QStringLiteral("sensmp"),   QStringLiteral("sensbp"),
            QStringLiteral("velmin"), QStringLiteral("velmax"),   QStringLiteral("adr"),
            QStringLiteral("letter"), QStringLiteral("symbol"),   QStringLiteral("number")};
        QStringList thresholds;
        // Keys are stored in lower case, e.g. "pp0" or "bp7", matching the lower-cased keys that
        // parse looks up.
        for (const char* kind : KindKeys)
            for (int c = 0; c < ThresholdCodeCount; ++c)
                thresholds
                    << QStringLiteral("%1%2").arg(QString::fromLatin1(kind).toLower()).arg(c);
        k[QStringLiteral("thresholds")] = thresholds;
        QStringList lengths;
        for (int d = FirstLengthCode; d <= LastLengthCode; ++d)
            lengths << QStringLiteral("dist%1").arg(d);
        k[QStringLiteral("lengths")] = lengths;
        k[QStringLiteral("baseline")] = {
            QStringLiteral("recorded"),        QStringLiteral("durationms"),
            QStringLiteral("messages"),        QStringLiteral("meanpercent"),
            QStringLiteral("spreadpercent"),   QStringLiteral("peakuppercent"),
            QStringLiteral("peakdownpercent"), QStringLiteral("marginppdb"),
            QStringLiteral("marginmpdb"),      QStringLiteral("marginbpdb"),
            QStringLiteral("levelmv"),         QStringLiteral("supplyv")};
        // [End] takes no keys, so any key line under it is refused as unknown.
        k[QStringLiteral("end")] = {};
        return k;
    }();
    return known.value(section);
}

// Needed beside keysOf because "end" and an unknown name both give an empty key list there.
bool knownSection(const QString& lower) {
    return lower == QLatin1String("passport") || lower == QLatin1String("detector") ||
           lower == QLatin1String("settings") || lower == QLatin1String("thresholds") ||
           lower == QLatin1String("lengths") || lower == QLatin1String("baseline") ||
           lower == QLatin1String("end");
}

class Reader {
public:
    explicit Reader(const QByteArray& bytes) : m_bytes(bytes) {}

    // Detector values come before settings because the settings' ranges depend on cs and dev.
    // Digest and fingerprint come last because they are computed from the whole passport. After
    // the first error the remaining steps are skipped.
    std::variant<SectionPassport, ReadError> read() {
        if (!parse())
            return *m_error;
        SectionPassport p;
        readHeader(p);
        if (!m_error)
            readDetector(p.identity);
        if (!m_error)
            readSettings(p.settings, p.identity);
        if (!m_error)
            readTables(p.tables);
        if (!m_error)
            readBaseline(p);
        if (!m_error)
            checkDigest(p);
        if (!m_error)
            checkFingerprint(p);
        if (m_error)
            return *m_error;
        return p;
    }

private:
    // Only the first error is kept. Returning false lets callers write `return fail(...)`.
    bool fail(int line, const QString& reason) {
        if (!m_error)
            m_error = ReadError{line, reason};
        return false;
    }

    bool parse() {
        if (m_bytes.isEmpty())
            return fail(1, QStringLiteral("файл пуст"));
        if (m_bytes.size() > MaxFileBytes)
            return fail(
                1, QStringLiteral("файл слишком велик для паспорта (%1 байт)").arg(m_bytes.size()));
        // A trailing newline would leave an empty last piece; it is not counted. For example,
        // "a\nb\n" splits into 3 pieces and gives 2 lines.
        const QList<QByteArray> lines = m_bytes.split('\n');
        m_lineCount = int(lines.size());
        if (m_bytes.endsWith('\n'))
            --m_lineCount;
        Section* current = nullptr;
        for (int i = 0; i < m_lineCount; ++i) {
            const int line = i + 1;
            const QByteArray& raw = lines[i];
            if (raw.contains('\0'))
                return fail(line, QStringLiteral("двоичные данные: это не текстовый файл"));
            // Trimming also drops the '\r' that the CRLF line ends leave on each line.
            const QString text = fromCp1251(raw).trimmed();
            // The check relies on the decoder putting U+FFFD in place of a byte it cannot map.
            if (text.contains(QChar::ReplacementCharacter))
                return fail(line, QStringLiteral("байт, которого нет в кодировке Windows-1251"));
            // Blank and ';' comment lines are skipped before the [End] check, so they may follow
            // [End].
            if (text.isEmpty() || text.startsWith(QLatin1Char(';')))
                continue;
            if (m_ended)
                return fail(line, QStringLiteral("строка после завершающего раздела [End]"));
            if (text.startsWith(QLatin1Char('['))) {
                if (!text.endsWith(QLatin1Char(']')))
                    return fail(line, QStringLiteral("раздел не закрыт скобкой «]»"));
                const QString name = text.mid(1, text.size() - 2).trimmed();
                const QString lower = name.toLower();
                // Only the very first section has to be [Passport]; the others may come in any
                // order.
                if (m_sections.isEmpty() && lower != QLatin1String("passport"))
                    return fail(line, notPassport());
                if (!knownSection(lower))
                    return fail(line, QStringLiteral("неизвестный раздел [%1]").arg(name));
                if (m_sections.contains(lower))
                    return fail(line, QStringLiteral("раздел [%1] повторён").arg(name));
                m_sections.insert(lower, Section{name, line, {}});
                // The pointer is taken again after each insert, so a rehash of m_sections never
                // leaves it pointing at freed memory.
                current = &m_sections[lower];
                if (lower == QLatin1String("end"))
                    m_ended = true;
                continue;
            }
            const qsizetype eq = text.indexOf(QLatin1Char('='));
            if (!current)
                return fail(line, notPassport());
            // eq is -1 when there is no '=' and 0 when the key is empty, as in "=5".
            if (eq <= 0)
                return fail(
                    line,
                    QStringLiteral("строка не вида «ключ=значение»: «%1»").arg(text.left(40)));
            const QString key = text.left(eq).trimmed();
            const QString lower = key.toLower();
            if (!keysOf(current->name.toLower()).contains(lower))
                return fail(
                    line,
                    QStringLiteral("неизвестный ключ «%1» в разделе [%2]").arg(key, current->name));
            if (current->keys.contains(lower))
                return fail(line, QStringLiteral("ключ «%1» повторён").arg(key));
            current->keys.insert(lower, Entry{text.mid(eq + 1).trimmed(), line});
            // A size of 1 means the current section is [Passport]. Format and version are checked
            // the moment they are read, so a foreign or newer file fails there, before any of its
            // unknown keys.
            if (m_sections.size() == 1 && lower == QLatin1String("format"))
                checkFormat(current->keys[lower]);
            if (m_sections.size() == 1 && lower == QLatin1String("version"))
                checkVersion(current->keys[lower]);
            if (m_error)
                return false;
        }
        // A file of only blank and comment lines ends here.
        if (m_sections.isEmpty())
            return fail(std::max(1, m_lineCount), notPassport());
        if (!m_ended)
            return fail(std::max(1, m_lineCount),
                        QStringLiteral("файл обрывается: нет завершающего раздела [End] "
                                       "(файл обрезан или записан не до конца)"));
        return true;
    }

    static QString notPassport() {
        return QStringLiteral("это не паспорт участка VelmoraTuner (файл должен начинаться с "
                              "раздела [Passport])");
    }

    void checkFormat(const Entry& e) {
        if (e.value != QLatin1String(FormatName))
            fail(e.line, QStringLiteral("формат «%1» — это файл другой программы, а не паспорт "
                                        "участка VelmoraTuner")
                             .arg(e.value.left(60)));
    }

    void checkVersion(const Entry& e) {
        const auto v = ParseInteger(e.value);
        if (!v || *v < 1)
            fail(e.line, QStringLiteral("версия формата «%1» не понятна").arg(e.value));
        else if (*v > FormatVersion)
            fail(e.line, QStringLiteral("паспорт записан более новой версией программы (формат "
                                        "%1, эта программа читает формат до %2)")
                             .arg(*v)
                             .arg(FormatVersion));
        else
            m_version = int(*v);
    }

    // The entry of a key; a missing section or key fails at the line where it belongs.
    const Entry* entry(const char* section, const char* key) {
        const QString s = QString::fromLatin1(section).toLower();
        auto it = m_sections.constFind(s);
        if (it == m_sections.constEnd()) {
            fail(m_sections.value(QStringLiteral("end")).line,
                 QStringLiteral("нет раздела [%1]").arg(QLatin1String(section)));
            return nullptr;
        }
        auto k = it->keys.constFind(QString::fromLatin1(key).toLower());
        if (k == it->keys.constEnd()) {
            fail(it->line,
                 QStringLiteral("в разделе [%1] нет ключа «%2»").arg(it->name, QLatin1String(key)));
            return nullptr;
        }
        return &*k;
    }

    QString text(const char* section, const char* key) {
        const Entry* e = entry(section, key);
        return e ? unescaped(e->value) : QString();
    }

    // On any failure it returns max(min, 0), an in-range placeholder that is discarded because the
    // error is already set.
    unsigned integer(const char* section, const char* key, int min, int max) {
        const Entry* e = entry(section, key);
        if (!e)
            return unsigned(std::max(min, 0));
        const auto v = ParseInteger(e->value);
        if (!v) {
            fail(e->line,
                 QStringLiteral("%1=%2: не целое число").arg(QLatin1String(key), e->value));
            return unsigned(std::max(min, 0));
        }
        if (*v < min || *v > max) {
            fail(e->line, QStringLiteral("%1=%2 вне допустимого диапазона %3…%4")
                              .arg(QLatin1String(key), e->value)
                              .arg(min)
                              .arg(max));
            return unsigned(std::max(min, 0));
        }
        return unsigned(*v);
    }

    double real(const char* section, const char* key, double min, double max) {
        const Entry* e = entry(section, key);
        // 0 is a placeholder only; the recorded error makes read discard it.
        if (!e)
            return 0;
        const auto v = ParseReal(e->value);
        if (!v || !std::isfinite(*v)) {
            fail(e->line, QStringLiteral("%1=%2: не число").arg(QLatin1String(key), e->value));
            return 0;
        }
        if (*v < min || *v > max) {
            fail(e->line, QStringLiteral("%1=%2 вне допустимого диапазона %3…%4")
                              .arg(QLatin1String(key), e->value, realText(min), realText(max)));
            return 0;
        }
        return *v;
    }

    QDateTime date(const char* section, const char* key) {
        const Entry* e = entry(section, key);
        if (!e)
            return {};
        const QDateTime at = QDateTime::fromString(e->value, QLatin1String(DateFormat));
        // Also a moment the local clock never shows (a day or an hour that does not exist).
        if (!at.isValid() || at.toString(QLatin1String(DateFormat)) != e->value)
            fail(e->line, QStringLiteral("%1=%2: дата не в виде «ГГГГ-ММ-ДД чч:мм:сс»")
                              .arg(QLatin1String(key), e->value));
        return at;
    }

    void readHeader(SectionPassport& p) {
        // These two are only required to be present; their values were already checked during
        // parse.
        entry("Passport", "Format");
        entry("Passport", "Version");
        p.saved = date("Passport", "Saved");
        p.site = text("Passport", "Site");
        p.section = text("Passport", "Section");
        p.note = text("Passport", "Note");
        if (const Entry* d = entry("Passport", "Digest"))
            m_digest = *d;
        // A file of the first format has no fingerprint: it is computed from the values.
        if (m_version >= FirstFormatWithFingerprint)
            entry("Passport", "Fingerprint");
    }

    void readDetector(PassportIdentity& id) {
        id.dev = integer("Detector", "Dev", 0, 7);
        id.model = text("Detector", "Model");
        id.freq = integer("Detector", "Freq", 0, 1);
        id.cs = integer("Detector", "Cs", 0, 1);
        id.prog = integer("Detector", "Prog", 0, 7);
        id.out = integer("Detector", "Out", 0, 3);
    }

    void readSettings(PassportSettings& s, const PassportIdentity& id) {
        // With cs 0 the codes run 0…18; with cs 1 they run 0…ThresholdCodeCount-1.
        const int lastCode = (id.cs ? ThresholdCodeCount : ThresholdCodesWithoutCs) - 1;
        s.reg = integer("Settings", "Reg", 0, 3);
        s.ctrl_pp_mp = integer("Settings", "CtrlPpMp", 0, id.cs ? 1 : 0);
        // The allowed lengths depend on dev: FirstLengthCode through FirstLengthCode +
        // LengthEntriesOf(dev) - 1.
        s.dist = integer("Settings", "Dist", FirstLengthCode,
                         FirstLengthCode + LengthEntriesOf(id.dev) - 1);
        s.senspp = integer("Settings", "Senspp", 0, lastCode);
        s.sensmp = integer("Settings", "Sensmp", 0, lastCode);
        s.sensbp = integer("Settings", "Sensbp", 0, lastCode);
        s.vel_min = integer("Settings", "VelMin", 0, 3);
        s.vel_max = integer("Settings", "VelMax", 0, 3);
        s.adr = integer("Settings", "Adr", 0, 15);
        s.letter = integer("Settings", "Letter", 0, 3);
        s.symbol = integer("Settings", "Symbol", 0, PositionSymbols - 1);
        s.number = integer("Settings", "Number", 0, MaxNumber);
    }

    void readTables(PassportTables& t) {
        for (int kind = 0; kind < 3; ++kind)
            for (int c = 0; c < ThresholdCodeCount; ++c) {
                // The key is built as, e.g., "PP3"; entry lower-cases it to match the stored key.
                const QByteArray key = QByteArray(KindKeys[kind]) + QByteArray::number(c);
                t.percent[kind][c] =
                    real("Thresholds", key.constData(), MinThresholdPercent, MaxThresholdPercent);
            }
        for (int d = FirstLengthCode; d <= LastLengthCode; ++d) {
            const QByteArray key = "Dist" + QByteArray::number(d);
            // Stored from index 0, so length code d sits at d - FirstLengthCode.
            t.lengthCode[d - FirstLengthCode] =
                int(integer("Lengths", key.constData(), 0, ThresholdCodeCount - 1));
        }
    }

    void readBaseline(SectionPassport& p) {
        // [Baseline] is optional; without it p.baseline stays empty and Write omits the section.
        if (!m_sections.contains(QStringLiteral("baseline")))
            return;
        // A generous bound that still lets the check refuse absurd values.
        constexpr double Big = 1e6;
        PassportBaseline b;
        b.recorded = date("Baseline", "Recorded");
        BaselineFigures& f = b.figures;
        f.durationMs = integer("Baseline", "DurationMs", 1, std::numeric_limits<int>::max());
        f.messages = integer("Baseline", "Messages", 1, std::numeric_limits<int>::max());
        f.meanPercent = real("Baseline", "MeanPercent", -Big, Big);
        f.spreadPercent = real("Baseline", "SpreadPercent", 0, Big);
        f.peakUpPercent = real("Baseline", "PeakUpPercent", -Big, Big);
        f.peakDownPercent = real("Baseline", "PeakDownPercent", -Big, Big);
        f.marginPpDb = real("Baseline", "MarginPpDb", -Big, Big);
        f.marginMpDb = real("Baseline", "MarginMpDb", -Big, Big);
        f.marginBpDb = real("Baseline", "MarginBpDb", -Big, Big);
        f.levelMv = real("Baseline", "LevelMv", 0, Big);
        f.supplyV = real("Baseline", "SupplyV", 0, Big);
        p.baseline = b;
    }

    void checkDigest(const SectionPassport& p) {
        // The digest is recomputed from the values just read and compared without regard to letter
        // case.
        const QString expected = DigestOf(p);
        if (m_digest.value.compare(expected, Qt::CaseInsensitive) != 0)
            fail(m_digest.line,
                 QStringLiteral("контрольная сумма настроек %1 не сходится с записанными "
                                "значениями (%2): файл повреждён или изменён вручную")
                     .arg(m_digest.value.left(DigestDigits), expected));
    }

    // A fingerprint the file names must be the one of its values, whatever its format.
    void checkFingerprint(const SectionPassport& p) {
        const QHash<QString, Entry>& header =
            m_sections.constFind(QStringLiteral("passport"))->keys;
        const auto named = header.constFind(QStringLiteral("fingerprint"));
        if (named == header.constEnd())
            return;
        const QString expected = FingerprintOf(p);
        if (named->value.compare(expected, Qt::CaseInsensitive) != 0)
            fail(named->line,
                 QStringLiteral("отпечаток настроек %1 не сходится с записанными значениями "
                                "(%2): файл повреждён или изменён вручную")
                     .arg(named->value.left(fingerprint::Digits + 3), expected));
    }

    // A reference only: the bytes must outlive the Reader. Read's argument lives until its full
    // expression ends.
    const QByteArray& m_bytes;
    QHash<QString, Section> m_sections;
    Entry m_digest;
    int m_lineCount = 0;
    // Raised by checkVersion. If the file has no fingerprint entry, checkFingerprint does nothing.
    int m_version = 1;
    bool m_ended = false;
    std::optional<ReadError> m_error;
};

} // namespace

// Sections, keys and the digest and fingerprint follow the reader's expectations, so a written
// file reads back without error.
QByteArray Write(const SectionPassport& p) {
    QStringList l;
    const auto kv = [&l](const char* key, const QString& value) {
        l << QLatin1String(key) + QLatin1Char('=') + value;
    };
    const auto num = [&kv](const char* key, qint64 value) { kv(key, QString::number(value)); };
    // Reader skips these ';' lines.
    l << QStringLiteral("; Паспорт участка: настройки извещателя, таблицы программы и фон");
    l << QStringLiteral("; Описание формата: docs/section-passport.md");
    l << QStringLiteral("[Passport]");
    kv("Format", QLatin1String(FormatName));
    num("Version", FormatVersion);
    kv("Saved", p.saved.toString(QLatin1String(DateFormat)));
    kv("Site", escaped(p.site));
    kv("Section", escaped(p.section));
    kv("Note", escaped(p.note));
    kv("Digest", DigestOf(p));
    kv("Fingerprint", FingerprintOf(p));
    l << QString() << QStringLiteral("[Detector]");
    const PassportIdentity& id = p.identity;
    num("Dev", id.dev);
    kv("Model", escaped(id.model));
    num("Freq", id.freq);
    num("Cs", id.cs);
    num("Prog", id.prog);
    num("Out", id.out);
    l << QString() << QStringLiteral("[Settings]");
    const PassportSettings& s = p.settings;
    num("Reg", s.reg);
    num("CtrlPpMp", s.ctrl_pp_mp);
    num("Dist", s.dist);
    num("Senspp", s.senspp);
    num("Sensmp", s.sensmp);
    num("Sensbp", s.sensbp);
    num("VelMin", s.vel_min);
    num("VelMax", s.vel_max);
    num("Adr", s.adr);
    num("Letter", s.letter);
    num("Symbol", s.symbol);
    num("Number", s.number);
    l << QString() << QStringLiteral("[Thresholds]");
    for (int kind = 0; kind < 3; ++kind)
        for (int c = 0; c < ThresholdCodeCount; ++c)
            l << QStringLiteral("%1%2=%3")
                     .arg(QLatin1String(KindKeys[kind]))
                     .arg(c)
                     .arg(realText(p.tables.percent[kind][c]));
    l << QString() << QStringLiteral("[Lengths]");
    for (int d = FirstLengthCode; d <= LastLengthCode; ++d)
        l << QStringLiteral("Dist%1=%2").arg(d).arg(p.tables.lengthCode[d - FirstLengthCode]);
    if (p.baseline) {
        const BaselineFigures& f = p.baseline->figures;
        l << QString() << QStringLiteral("[Baseline]");
        kv("Recorded", p.baseline->recorded.toString(QLatin1String(DateFormat)));
        num("DurationMs", f.durationMs);
        num("Messages", f.messages);
        kv("MeanPercent", realText(f.meanPercent));
        kv("SpreadPercent", realText(f.spreadPercent));
        kv("PeakUpPercent", realText(f.peakUpPercent));
        kv("PeakDownPercent", realText(f.peakDownPercent));
        kv("MarginPpDb", realText(f.marginPpDb));
        kv("MarginMpDb", realText(f.marginMpDb));
        kv("MarginBpDb", realText(f.marginBpDb));
        kv("LevelMv", realText(f.levelMv));
        kv("SupplyV", realText(f.supplyV));
    }
    l << QString() << QStringLiteral("[End]");
    // CRLF line ends; the reader trims the '\r'.
    return toCp1251(l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

std::variant<SectionPassport, ReadError> Read(const QByteArray& bytes) {
    return Reader(bytes).read();
}

QString RefusalText(const QString& path, const ReadError& error) {
    return QStringLiteral("Паспорт «%1», строка %2: %3. Ничего не изменено.")
        .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()))
        .arg(error.line)
        .arg(error.reason);
}

std::variant<SectionPassport, QString> Load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return safesave::ProblemText(QStringLiteral("Не удалось открыть паспорт"), path,
                                     file.errorString()) +
               QStringLiteral(". Ничего не изменено.");
    // The size is checked before readAll so an oversized file is not loaded into memory. Read
    // checks again for bytes that come from elsewhere.
    if (file.size() > MaxFileBytes)
        return RefusalText(
            path,
            {1, QStringLiteral("файл слишком велик для паспорта (%1 байт)").arg(file.size())});
    const auto result = Read(file.readAll());
    if (const auto* error = std::get_if<ReadError>(&result))
        return RefusalText(path, *error);
    return std::get<SectionPassport>(result);
}

std::optional<QString> Save(const QString& path, const SectionPassport& p) {
    // Whole-file save from the common helper; its failure text names the path.
    const safesave::Result result = safesave::SaveWhole(path, Write(p));
    if (result.ok)
        return std::nullopt;
    return safesave::ProblemText(QStringLiteral("Не удалось сохранить паспорт"), path,
                                 result.reason);
}

QString SuggestedFileName(const SectionPassport& p) {
    // Example: a site "Gate 3/4" with an empty section gives the date, a space, "Gate 3_4", then
    // the suffix. An empty part adds nothing, and simplified() collapses runs of whitespace.
    QString name = p.saved.toString(QStringLiteral("yyyy-MM-dd"));
    for (const QString& part : {p.site, p.section})
        if (!part.trimmed().isEmpty())
            name += QLatin1Char(' ') + part.simplified();
    // Characters Windows refuses in a name, and the folder separators.
    static const QRegularExpression forbidden(QStringLiteral("[<>:\"/\\\\|?*\\x00-\\x1F]"));
    name.replace(forbidden, QStringLiteral("_"));
    return name + QLatin1String(FileSuffix);
}

} // namespace passport
