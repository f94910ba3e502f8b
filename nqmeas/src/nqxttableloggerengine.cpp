#include "nqxttableloggerengine.h"

#include "nqmeaspolicy.h"
#include "nqreadingfield.h"
#include "nqtablewidget.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

#include <algorithm>

NQxtTableLoggerEngine::NQxtTableLoggerEngine(int threshold, QObject *parent)
    : QObject(parent), m_threshold(threshold) {
    m_levels = {
        {QxtLogger::TraceLevel, QColor(Qt::gray), tr("Трассировка")},
        {QxtLogger::DebugLevel, QColor(Qt::black), tr("Отладка")},
        {QxtLogger::InfoLevel, QColor(Qt::darkGreen), tr("Информация")},
        {QxtLogger::WarningLevel, QColor(Qt::darkYellow), tr("Предупреждения")},
        {QxtLogger::ErrorLevel, QColor(Qt::red), tr("Ошибки")},
        {QxtLogger::CriticalLevel, QColor(Qt::darkRed), tr("Критические ошибки")},
    };

    m_panel = new QFrame();
    m_panel->setLineWidth(0);
    m_panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_table = new NQTableWidget(0, 2);
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    fitTimeColumn();
    m_table->installEventFilter(this);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One line per record (the tooltip holds the whole text): rows logged
    // before the panel is laid out would otherwise be fitted to a zero-width
    // column and wrap into tall rows.
    m_table->setWordWrap(false);
    layout->addWidget(m_table);

    m_clearAction = new QAction(m_panel->style()->standardIcon(QStyle::SP_DialogResetButton),
                                tr("Очистить"), this);
    connect(m_clearAction, &QAction::triggered, this, &NQxtTableLoggerEngine::clear);

    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QWidget::customContextMenuRequested, this,
            &NQxtTableLoggerEngine::showContextMenu);

    m_menu = new QMenu(m_panel);
    m_menu->addAction(m_clearAction);
    QMenu *levelMenu = m_menu->addMenu(tr("Уровень лога"));
    for (int i = 0; i < m_levels.size(); ++i) {
        auto *action = new QAction(m_levels.at(i).name, this);
        action->setCheckable(true);
        action->setChecked(m_levels.at(i).level == m_threshold);
        levelMenu->addAction(action);
        m_levelActions.insert(action, i);
        connect(action, &QAction::triggered, this, &NQxtTableLoggerEngine::lvlActTriggered);
    }
}

NQxtTableLoggerEngine::~NQxtTableLoggerEngine() {
    // Leave the logger before the widgets go, so no record arrives half-way.
    QxtLogger::getInstance()->removeLoggerEngine(this);
    // The panel has no parent until the main window adopts it.
    if (m_panel && !m_panel->parent()) delete m_panel;
}

QList<QAction *> NQxtTableLoggerEngine::levelActions() const {
    QList<QAction *> actions(m_levels.size(), nullptr);
    for (auto it = m_levelActions.constBegin(); it != m_levelActions.constEnd(); ++it)
        actions[it.value()] = it.key();
    return actions;
}

NQxtTableLoggerEngine::LevelInfo NQxtTableLoggerEngine::levelInfo(int level) const {
    for (const LevelInfo &info : m_levels) {
        if (info.level == level) return info;
    }
    return m_levels.last();
}

void NQxtTableLoggerEngine::writeFormatted(QxtLogger::LogLevel level,
                                           const QList<QVariant> &messages) {
    QString text;
    for (const QVariant &m : messages) text += m.toString();
    const LogRecord record{QDateTime::currentDateTime(), static_cast<int>(level), text};
    m_records.append(record);
    addRow(record);
}

void NQxtTableLoggerEngine::addRow(const LogRecord &record) {
    if (record.level < m_threshold || !m_table) return;
    const LevelInfo info = levelInfo(record.level);
    QScrollBar *bar = m_table->verticalScrollBar();
    const bool atBottom = bar->value() == bar->maximum();

    const int row = m_table->rowCount();
    m_table->setRowCount(row + 1);
    auto *textItem = new QTableWidgetItem(record.text);
    textItem->setToolTip(record.text);
    textItem->setForeground(QBrush(info.color));
    auto *timeItem =
        new QTableWidgetItem(record.time.toString(NQMeasPolicy::current().logTimeFormat));
    timeItem->setForeground(QBrush(info.color));
    m_table->setItem(row, 0, timeItem);
    m_table->setItem(row, 1, textItem);
    m_table->resizeRowToContents(row);
    m_table->syncGeometries();

    if (atBottom) m_table->scrollToBottom();
}

void NQxtTableLoggerEngine::fitTimeColumn() {
    if (!m_table) return;
    const NQMeasPolicy &policy = NQMeasPolicy::current();
    // Two-digit day, month and hour: the longest text of every format the programs use.
    const QString longest =
        QDateTime(QDate(2000, 12, 28), QTime(23, 59, 59)).toString(policy.logTimeFormat);
    QStyleOptionViewItem option;
    option.initFrom(m_table);
    option.font = m_table->font();
    option.fontMetrics = m_table->fontMetrics();
    option.features = QStyleOptionViewItem::HasDisplay;
    option.text = nqWithWidestDigits(option.fontMetrics, longest);
    const int cell = m_table->style()
                         ->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), m_table)
                         .width();
    // One more pixel for the grid line between the columns.
    const int needed = cell + (m_table->showGrid() ? 1 : 0);
    m_table->setColumnWidth(0, std::max(policy.logTimeColumnWidth, needed));
}

bool NQxtTableLoggerEngine::eventFilter(QObject *watched, QEvent *event) {
    // The type first: the table's own destruction passes through here, and comparing with the
    // guarded pointer casts a half-destroyed widget to the table's class.
    if (event->type() == QEvent::FontChange && watched == m_table) fitTimeColumn();
    return QObject::eventFilter(watched, event);
}

void NQxtTableLoggerEngine::clear() {
    m_records.clear();
    if (m_table) m_table->setRowCount(0);
}

void NQxtTableLoggerEngine::setLogLevel(QxtLogger::LogLevel level) {
    m_threshold = level;
    for (auto it = m_levelActions.constBegin(); it != m_levelActions.constEnd(); ++it)
        it.key()->setChecked(m_levels.at(it.value()).level == m_threshold);
    if (m_table) m_table->setRowCount(0);
    for (const LogRecord &record : m_records) addRow(record);
}

void NQxtTableLoggerEngine::showContextMenu(QPoint pos) {
    if (m_table && m_menu) m_menu->popup(m_table->mapToGlobal(pos));
}

void NQxtTableLoggerEngine::lvlActTriggered() {
    auto *action = qobject_cast<QAction *>(sender());
    if (!action || !m_levelActions.contains(action)) return;
    setLogLevel(static_cast<QxtLogger::LogLevel>(m_levels.at(m_levelActions.value(action)).level));
}
