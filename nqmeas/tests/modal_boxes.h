// Message boxes that a test cannot record through an override (the module selection's): each one
// that comes up is noted as "title | text" and closed, so a test that meets one fails on what it
// says instead of waiting in its modal loop.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>

class ModalBoxes : public QObject {
public:
    ModalBoxes() {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                texts << box->windowTitle() + " | " + box->text();
                box->done(QMessageBox::Ok);
            }
        });
        m_timer.start(kPollMs);
    }
    QStringList texts;

private:
    static constexpr int kPollMs = 20;
    QTimer m_timer;
};
