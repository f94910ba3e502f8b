// Log sink of the Qt programs: one coloured row (time, text) per record in a
// table. Every record is kept for the run until the operator clears the log;
// the level threshold only decides which rows are shown, so lowering it
// shows earlier records again. GUI thread only (the logger delivers there).
#pragma once

#include "qxtloggerengine.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "nqtablewidget.h"

#include <QFrame>
#include <QMenu>

class QAction;

class NQxtTableLoggerEngine : public QObject, public QxtLoggerEngine {
    Q_OBJECT

public:
    struct LevelInfo {
        int level;
        QColor color;
        QString name;
    };
    struct LogRecord {
        QDateTime time;
        int level;
        QString text;
    };

    explicit NQxtTableLoggerEngine(int threshold, QObject *parent = nullptr);
    ~NQxtTableLoggerEngine() override;

    void initLoggerEngine() override {}
    void killLoggerEngine() override {}
    bool isInitialized() const override { return true; }
    void writeFormatted(QxtLogger::LogLevel level, const QList<QVariant> &messages) override;

    // The frame holding the table; the main window reparents it into its log dock.
    QFrame *panel() const { return m_panel; }
    NQTableWidget *table() const { return m_table; }
    QMenu *contextMenu() const { return m_menu.data(); }
    QList<QAction *> levelActions() const;
    int threshold() const { return m_threshold; }
    int recordCount() const { return m_records.size(); }
    LevelInfo levelInfo(int level) const;

    // Refits the time column when the table's font changes (the panel is reparented into a dock
    // of another font, for one).
    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void clear();
    void setLogLevel(QxtLogger::LogLevel level);
    void showContextMenu(QPoint pos);
    void lvlActTriggered();

private:
    void addRow(const LogRecord &record);
    // The time column is as wide as the program asks, and wide enough for any time its format
    // gives in the table's font.
    void fitTimeColumn();

    // Guarded: the main window owns the panel (and the table in it) once it adopts it.
    QPointer<NQTableWidget> m_table;
    QAction *m_clearAction = nullptr;
    QPointer<QMenu> m_menu;
    QPointer<QFrame> m_panel;
    QHash<QAction *, int> m_levelActions;
    QList<LogRecord> m_records;
    int m_threshold;
    QList<LevelInfo> m_levels;
};
