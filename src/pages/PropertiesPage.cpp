/*
 * Builds and runs the developer's properties page: two editable grids over the shared ScaleTables,
 * the Kdc/Urd coefficient boxes, the filter lists and the threshold-display radio group. The
 * constructor builds the widgets and fills them from the tables and the scale as they stand;
 * loadSettings later replaces everything from the settings file. Cell edits flow straight into
 * ScaleTables through the cellChanged handlers. The filter values the oscillogram reads are copied
 * into members only by takeFilterValues. Apply takes the typed coefficients, writes
 * SettingsToWrite's result to the file, reads it back and refills the grids before signalling.
 */
#include "pages/PropertiesPage.h"

#include "config/IniFile.h"
#include "pages/PropertiesLogic.h"
#include "protocol/Scales.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The first row and first column of each grid hold captions, hence the extra column. The sense
// grid has one caption row and one row per threshold kind.
constexpr int SenseRows = 4;
constexpr int SenseColumns = ThresholdCodeCount + 1;
constexpr int DistRows = 3;
constexpr int DistColumns = LengthCodeCount + 1;

// A header cell of the grid: fixed text that cannot be edited or selected.
// The bottom row's groups share the page's width at the window's smallest size: with the
// style's usual side margins the longest check box caption would be cut.
void narrowSideMargins(QLayout* layout) {
    // Only left and right are narrowed; top and bottom keep the style's margins.
    constexpr int SideMargin = 4;
    QMargins margins = layout->contentsMargins();
    margins.setLeft(SideMargin);
    margins.setRight(SideMargin);
    layout->setContentsMargins(margins);
}

QTableWidgetItem* headerCell(const QString& text, const QPalette& palette) {
    auto* item = new QTableWidgetItem(text);
    // Only enabled, so the cell is neither editable nor selectable, and AllEditTriggers on the
    // grid leaves captions alone.
    item->setFlags(Qt::ItemIsEnabled);
    item->setBackground(palette.button());
    item->setForeground(palette.buttonText());
    return item;
}

QTableWidget* makeGrid(const char* name, int rows, int columns, QWidget* parent) {
    auto* grid = new QTableWidget(rows, columns, parent);
    grid->setObjectName(QLatin1String(name));
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // Row height is the font height plus 4 px. It is set as both default and minimum so rows
    // cannot shrink below it.
    const int rowHeight = grid->fontMetrics().height() + 4;
    grid->verticalHeader()->setDefaultSectionSize(rowHeight);
    grid->verticalHeader()->setMinimumSectionSize(rowHeight);
    // Fixed to exactly the rows, the always-shown horizontal bar and both frame edges, so every
    // row is visible without a vertical bar, which is turned off.
    grid->setFixedHeight(rows * rowHeight + grid->horizontalScrollBar()->sizeHint().height() +
                         2 * grid->frameWidth());
    return grid;
}

int columnWidthFor(const QWidget* grid, const QString& widest) {
    // Text width plus 8 px of padding; callers pass the widest text the column is expected to
    // hold.
    return grid->fontMetrics().horizontalAdvance(widest) + 8;
}

QComboBox* coefficientBox(const char* name, bool editable, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    // Always editable, since setEditText only shows text in an editable box. The flag only decides
    // whether the user can reach the box, so the "Текущие" boxes are disabled.
    box->setEditable(true);
    box->setEnabled(editable);
    box->setMinimumContentsLength(5); // "14,33"
    return box;
}

} // namespace

PropertiesPage::PropertiesPage(ScaleTables& tables, SupplyScale& scale, IniFile& settingsFile,
                               QWidget* parent)
    : QWidget(parent), m_tables(tables), m_scale(scale), m_file(settingsFile) {
    setObjectName(QStringLiteral("tsParams"));
    // build must run first, because the fill steps reach the widgets it creates. Right after build
    // both lists sit on their first item, so takeFilterValues yields 1 point per second and 0
    // discarded jumps until loadSettings or Apply.
    build();
    showTables();
    showCoefficients();
    takeFilterValues();
}

void PropertiesPage::build() {
    const QPalette headerPalette = palette();

    auto* senseGroup = new QGroupBox(
        QStringLiteral("Таблица соответствия значений порогов (%) чувствительности (%)"), this);
    senseGroup->setObjectName(QStringLiteral("gbParamsSense"));
    m_sense = makeGrid("sgSense", SenseRows, SenseColumns, senseGroup);
    const QStringList senseRows{QStringLiteral("Чув."), QStringLiteral("  ПП"),
                                QStringLiteral("  МП"), QStringLiteral("  БП")};
    for (int row = 0; row < SenseRows; ++row)
        m_sense->setItem(row, 0, headerCell(senseRows.at(row), headerPalette));
    for (int c = 0; c < ThresholdCodeCount; ++c)
        m_sense->setItem(0, c + 1, headerCell(SensitivityText(c), headerPalette));
    m_sense->setColumnWidth(0, columnWidthFor(m_sense, QStringLiteral("Чув.")));
    for (int column = 1; column < SenseColumns; ++column)
        m_sense->setColumnWidth(column, columnWidthFor(m_sense, QStringLiteral("10,9375")));
    (new QVBoxLayout(senseGroup))->addWidget(m_sense);

    auto* distGroup = new QGroupBox(
        QStringLiteral("Таблица соответствия значения порога (отсчеты) длине участка (м)"), this);
    distGroup->setObjectName(QStringLiteral("gbParamsDist"));
    m_dist = makeGrid("sgDist", DistRows, DistColumns, distGroup);
    const QStringList distRows{QStringLiteral("Длина уч."), QStringLiteral("Част9:Чув."),
                               QStringLiteral("Част24:Чув.")};
    for (int row = 0; row < DistRows; ++row)
        m_dist->setItem(row, 0, headerCell(distRows.at(row), headerPalette));
    // The caption for length code d goes into column d - 1, the inverse of lengthCellEdited's
    // column + 1.
    for (int d = FirstLengthCode; d <= LastLengthCode; ++d)
        m_dist->setItem(0, d - 1,
                        headerCell(QString::number(SectionLengthMetres(d)), headerPalette));
    m_dist->setColumnWidth(0, columnWidthFor(m_dist, QStringLiteral("Част24:Чув.")));
    for (int column = 1; column < DistColumns; ++column)
        m_dist->setColumnWidth(column, columnWidthFor(m_dist, QStringLiteral("300")));
    (new QVBoxLayout(distGroup))->addWidget(m_dist);

    m_apply = new QPushButton(QStringLiteral("Применить <F5>"), this);
    m_apply->setObjectName(QStringLiteral("btnApplayParams"));
    m_apply->setToolTip(QStringLiteral("Задать параметры устройства"));
    m_apply->setEnabled(false);

    // The three groups side by side need the page's whole width at 820 px: Apply sits under
    // the coefficients, and every caption of the design is shown whole.
    auto* coefficientsColumn = new QVBoxLayout;
    coefficientsColumn->addWidget(buildCoefficients());
    coefficientsColumn->addStretch();
    coefficientsColumn->addWidget(m_apply);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(4);
    bottom->addLayout(coefficientsColumn);
    bottom->addWidget(buildExtras());
    bottom->addWidget(buildThresholdDisplay());
    bottom->addStretch();

    auto* page = new QVBoxLayout(this);
    page->addWidget(senseGroup);
    page->addWidget(distGroup);
    page->addLayout(bottom);
    page->addStretch();

    // Connected only after every caption is placed, so filling the header cells never reaches the
    // edit handlers.
    connect(m_sense, &QTableWidget::cellChanged, this, &PropertiesPage::thresholdCellEdited);
    connect(m_dist, &QTableWidget::cellChanged, this, &PropertiesPage::lengthCellEdited);
    connect(m_apply, &QPushButton::clicked, this, &PropertiesPage::btnApplayParamsClick);
}

QWidget* PropertiesPage::buildCoefficients() {
    auto* group = new QGroupBox(QStringLiteral("Коэффициенты"), this);
    group->setObjectName(QStringLiteral("gbParamsKoef"));
    m_kdc = coefficientBox("cbKdc", false, group);
    m_newKdc = coefficientBox("cbNewKdc", true, group);
    m_urd = coefficientBox("cbUrd", false, group);
    m_newUrd = coefficientBox("cbNewUrd", true, group);
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(4);
    grid->addWidget(new QLabel(QStringLiteral("Текущие"), group), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Новые"), group), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Kdc:"), group), 1, 0);
    grid->addWidget(m_kdc, 1, 1);
    grid->addWidget(m_newKdc, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Urd:"), group), 2, 0);
    grid->addWidget(m_urd, 2, 1);
    grid->addWidget(m_newUrd, 2, 2);
    return group;
}

QWidget* PropertiesPage::buildExtras() {
    auto* group = new QGroupBox(QStringLiteral("Дополнительно"), this);
    group->setObjectName(QStringLiteral("gbParamsDop"));
    m_selectFilter = new QComboBox(group);
    m_selectFilter->setObjectName(QStringLiteral("cbSelectFilter"));
    m_selectFilter->addItems(SelectFilterItems());
    m_tenPercentFilter = new QComboBox(group);
    m_tenPercentFilter->setObjectName(QStringLiteral("cbTenPercentFilter"));
    m_tenPercentFilter->addItems(TenPercentFilterItems());
    // "трквоги" is how the detector's own tool has always spelled it; kept as it is.
    m_signalDuringAlarm =
        new QCheckBox(QStringLiteral("Отображать сигнал во время трквоги"), group);
    m_signalDuringAlarm->setObjectName(QStringLiteral("cbDisplaySignalDuringAlarm"));
    // Each caption over its list: beside it the long captions would not fit.
    auto* grid = new QGridLayout(group);
    grid->setVerticalSpacing(1);
    narrowSideMargins(grid);
    grid->addWidget(new QLabel(QStringLiteral("Прореживание сигнала до отсчетов/сек"), group), 0,
                    0);
    grid->addWidget(m_selectFilter, 1, 0, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Кол-во отбрасываемых скачков >10%"), group), 2, 0);
    grid->addWidget(m_tenPercentFilter, 3, 0, Qt::AlignLeft);
    grid->addWidget(m_signalDuringAlarm, 4, 0);
    return group;
}

QWidget* PropertiesPage::buildThresholdDisplay() {
    auto* group = new QGroupBox(QStringLiteral("Показывать превышение порога по"), this);
    group->setObjectName(QStringLiteral("rgThresholds"));
    m_thresholds = new QButtonGroup(group);
    auto* column = new QVBoxLayout(group);
    column->setSpacing(2);
    narrowSideMargins(column);
    const QStringList items = ThresholdExcessItems();
    for (int i = 0; i < items.size(); ++i) {
        auto* choice = new QRadioButton(items.at(i), group);
        m_thresholds->addButton(choice, i);
        column->addWidget(choice);
    }
    // One button is checked from the start, so checkedId() gives 0 rather than -1 until
    // loadSettings chooses.
    m_thresholds->button(0)->setChecked(true);
    return group;
}

void PropertiesPage::showTables() {
    {
        // Blocking cellChanged keeps the fill from running thresholdCellEdited, which would write
        // each cell's text back into m_tables.
        const QSignalBlocker blocker(m_sense);
        // Row k + 1 shows ThresholdKind(k), the inverse of thresholdCellEdited's row - 1.
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < ThresholdCodeCount; ++c)
                m_sense->setItem(k + 1, c + 1,
                                 new QTableWidgetItem(m_tables.thresholdCell(ThresholdKind(k), c)));
    }
    // Band 0 goes to row 1 and band 1 to row 2. This blocker lasts to the end of the method.
    const QSignalBlocker blocker(m_dist);
    for (int band = 0; band < 2; ++band)
        for (int d = FirstLengthCode; d <= LastLengthCode; ++d)
            m_dist->setItem(band + 1, d - 1, new QTableWidgetItem(m_tables.lengthCell(band, d)));
}

void PropertiesPage::showCoefficients() {
    // Both the current and the new box show the coefficient in effect, so anything typed but not
    // applied is dropped.
    m_kdc->setEditText(IniFile::formatReal(m_scale.Kdc));
    m_newKdc->setEditText(IniFile::formatReal(m_scale.Kdc));
    m_urd->setEditText(IniFile::formatReal(m_scale.Urd));
    m_newUrd->setEditText(IniFile::formatReal(m_scale.Urd));
}

void PropertiesPage::takeFilterValues() {
    // A list without selection (index -1), or an item that does not parse, gives the fallback: 1
    // point per second, 0 jumps.
    m_pointsPerSecond = NumberOfItem(SelectFilterItems(), m_selectFilter->currentIndex(), 1);
    m_discardedJumps = NumberOfItem(TenPercentFilterItems(), m_tenPercentFilter->currentIndex(), 0);
}

void PropertiesPage::thresholdCellEdited(int row, int column) {
    // Row 0 and column 0 are captions. Rows 1 to 3 map to ThresholdKind(row - 1), and column to
    // code column - 1.
    if (row >= 1 && row <= 3 && column >= 1)
        m_tables.setThresholdCell(ThresholdKind(row - 1), column - 1,
                                  m_sense->item(row, column)->text());
}

void PropertiesPage::lengthCellEdited(int row, int column) {
    // Row 1 or 2 is band 0 or 1. Column 1 holds length code 2, so the code is column + 1.
    if (row >= 1 && row <= 2 && column >= 1)
        m_tables.setLengthCell(row - 1, column + 1, m_dist->item(row, column)->text());
}

bool PropertiesPage::signalDuringAlarm() const {
    return m_signalDuringAlarm->isChecked();
}

int PropertiesPage::thresholdExcessMode() const {
    return m_thresholds->checkedId();
}

void PropertiesPage::setApplyEnabled(bool enabled) {
    m_apply->setEnabled(enabled);
}

void PropertiesPage::loadSettings(const AppSettings& settings) {
    // Kept as the base of SettingsToWrite, so settings the page does not show are written back
    // unchanged at Apply.
    m_loaded = settings;
    m_scale.Kdc = settings.kdc;
    m_scale.Urd = settings.urd;
    auto choose = [](QComboBox* list, int position) {
        // A stored position outside the list leaves it without selection; takeFilterValues then
        // uses the fallbacks.
        list->setCurrentIndex(position >= 0 && position < list->count() ? position : -1);
    };
    choose(m_selectFilter, settings.filterSelect);
    choose(m_tenPercentFilter, settings.filterMaxTenPercent);
    m_signalDuringAlarm->setChecked(settings.displaySignalDuringAlarm);
    showCoefficients();
    takeFilterValues();
    // The tables are filled before showTables, so the grids show the file's values rather than
    // those the constructor showed.
    FillTables(m_tables, settings);
    showTables();

    const int choice = ThresholdExcessChoice(settings.displayThresholdExcess);
    // An exclusive group cannot have its checked button cleared. Exclusivity is therefore lifted
    // so that a choice of -1 can uncheck every button, then restored.
    m_thresholds->setExclusive(false);
    for (QAbstractButton* button : m_thresholds->buttons())
        button->setChecked(m_thresholds->id(button) == choice);
    m_thresholds->setExclusive(true);

    // Emitted after the tables are refilled, so receivers rebuild their lists from the new values.
    emit thresholdTablesChanged();
}

void PropertiesPage::tsParamsShow() {
    showCoefficients();
}

SettingsWriteResult PropertiesPage::btnApplayParamsClick() {
    // NewCoefficient gives nothing for text that is not a number, is 0 or fails ValidCoefficient;
    // the coefficient in effect then stays.
    if (const auto kdc = NewCoefficient(m_newKdc->currentText())) {
        m_scale.Kdc = *kdc;
        m_kdc->setEditText(IniFile::formatReal(*kdc));
    }
    if (const auto urd = NewCoefficient(m_newUrd->currentText())) {
        m_scale.Urd = *urd;
        m_urd->setEditText(IniFile::formatReal(*urd));
    }
    // Refreshed here so the oscillogram picks up the list choices, which it otherwise gets only
    // from loadSettings.
    takeFilterValues();

    // Positions are passed as they stand, -1 included, for SettingsToWrite to store.
    const PropertiesChoices choices{m_selectFilter->currentIndex(),
                                    m_tenPercentFilter->currentIndex(),
                                    m_signalDuringAlarm->isChecked(), m_thresholds->checkedId()};
    SettingsWriteResult written =
        writeAppSettings(m_file, SettingsToWrite(m_loaded, m_scale, choices, m_tables));

    // The tables show what the file now holds, in its normal form.
    const AppSettings stored = readAppSettings(m_file);
    // Refilling from the file rather than from the grids normalises each cell, thresholds to
    // "#.####", so the grids match the file.
    FillTables(m_tables, stored);
    showTables();
    emit thresholdTablesChanged();

    // The failure signal comes only after the tables are refreshed and thresholdTablesChanged is
    // sent; the result also goes back to the caller.
    if (!written.ok)
        emit settingsWriteFailed(written.error);
    return written;
}
