#include "qledindicator.h"

#include <QPainter>
#include <QRadialGradient>
#include <QTimer>

QLedIndicator::QLedIndicator(int size, QWidget *parent) : QAbstractButton(parent) {
    setMinimumSize(size, size);
    setCheckable(true);
}

void QLedIndicator::blink() {
    if (m_blinking) {
        m_blinkPending = true;
        return;
    }
    m_blinking = true;
    setChecked(true);
    QTimer::singleShot(m_blinkInterval, this, &QLedIndicator::blinkOff);
}

void QLedIndicator::blinkOff() {
    if (isChecked()) {
        // End of the lit phase: dark for one interval.
        setChecked(false);
        QTimer::singleShot(m_blinkInterval, this, &QLedIndicator::blinkOff);
        return;
    }
    // End of the dark phase.
    m_blinking = false;
    if (m_blinkPending) {
        m_blinkPending = false;
        m_blinking = true;
        setChecked(true);
        QTimer::singleShot(m_blinkInterval, this, &QLedIndicator::blinkOff);
    }
}

void QLedIndicator::resizeEvent(QResizeEvent *) { update(); }

void QLedIndicator::paintEvent(QPaintEvent *) {
    const qreal side = qMin(width(), height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::black);
    pen.setWidth(1);
    painter.setPen(pen);
    // A 1000 x 1000 logical square centred on the widget: a circle of the smaller side.
    painter.translate(width() / 2, height() / 2);
    painter.scale(side / 1000.0, side / 1000.0);

    QRadialGradient ring(QPointF(-500, -500), 1500, QPointF(-500, -500));
    ring.setColorAt(0, QColor(224, 224, 224));
    ring.setColorAt(1, QColor(28, 28, 28));
    painter.setBrush(ring);
    painter.drawEllipse(QRectF(-500, -500, 1000, 1000));

    QRadialGradient inner(QPointF(500, 500), 1500, QPointF(500, 500));
    inner.setColorAt(0, QColor(224, 224, 224));
    inner.setColorAt(1, QColor(28, 28, 28));
    painter.setBrush(inner);
    painter.drawEllipse(QRectF(-450, -450, 900, 900));

    const bool lit = isChecked();
    const QPointF centre = lit ? QPointF(-500, -500) : QPointF(500, 500);
    QRadialGradient lamp(centre, 1500, centre);
    lamp.setColorAt(0, lit ? m_onColor1 : m_offColor1);
    lamp.setColorAt(1, lit ? m_onColor2 : m_offColor2);
    painter.setBrush(lamp);
    painter.drawEllipse(QRectF(-400, -400, 800, 800));
}
