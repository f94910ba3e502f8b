// Round LED drawn with radial gradients; lit = checked. blink() flashes it
// once (lit, then dark, one interval each); requests during a flash collapse
// into one more flash, so a steady stream of results flashes at that rhythm.
#pragma once

#include <QAbstractButton>
#include <QColor>

class QLedIndicator : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QColor onColor1 READ onColor1 WRITE setOnColor1)
    Q_PROPERTY(QColor onColor2 READ onColor2 WRITE setOnColor2)
    Q_PROPERTY(QColor offColor1 READ offColor1 WRITE setOffColor1)
    Q_PROPERTY(QColor offColor2 READ offColor2 WRITE setOffColor2)

public:
    explicit QLedIndicator(int size, QWidget *parent = nullptr);

    QColor onColor1() const { return m_onColor1; }
    QColor onColor2() const { return m_onColor2; }
    QColor offColor1() const { return m_offColor1; }
    QColor offColor2() const { return m_offColor2; }
    int blinkInterval() const { return m_blinkInterval; }
    bool isBlinking() const { return m_blinking; }

public slots:
    void setOnColor1(QColor color) { m_onColor1 = color; }
    void setOffColor1(QColor color) { m_offColor1 = color; }
    void setOnColor2(QColor color) { m_onColor2 = color; }
    void setOffColor2(QColor color) { m_offColor2 = color; }
    void setBlinkInterval(int ms) { m_blinkInterval = ms; }
    void blink();
    void blinkOff();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_onColor1{0, 255, 0};
    QColor m_offColor1{0, 28, 0};
    QColor m_onColor2{0, 192, 0};
    QColor m_offColor2{0, 128, 0};
    int m_blinkInterval = 200;
    bool m_blinking = false;
    bool m_blinkPending = false;
};
