// The measurement thread of QMB72_metr (a QThread moved to itself): applies the configuration
// the window hands it, runs the module's acquisition, receives one frame per measuring interval
// and turns it into one frequency per enabled channel, emitted as a result record.
#pragma once

#include "nqmeasadcthread.h"
#include "qmb72core/channel_result.h"

#include <QVector>

class MultimeterThread : public NQMeasAdcThread {
    Q_OBJECT

public:
    using MultimeterData = Qmb72MultimeterData;
    using ChannelResult = Qmb72ChannelResult;

    // Code of a frame that did not come in whole within the measuring time plus this grace.
    static constexpr int SHORT_FRAME_CODE = -100003;
    static constexpr int FRAME_GRACE_MS = 4000;
    static constexpr unsigned RECEIVE_PIECE_MS = 500;

    explicit MultimeterThread(QObject *parent = nullptr);
    ~MultimeterThread() override;

signals:
    void dataReceived(MultimeterThread::MultimeterData data);

protected:
    void run() override;

private:
    struct Pass {
        QVector<int> enabled;  // enabled channels in frame order
        int samplesPerChannel = 0;
        int measTimeMs = 0;
    };
    // The start of a pass: applies a new configuration and takes a stop request; true when the
    // run is to end.
    bool applyPendingConfig(NQMeasError &err, Pass &pass, QVector<ChannelResult> &results);
    // Receives one whole frame, or gives the error that ends the run; success with the frame
    // short when a stop or a new configuration came first.
    NQMeasError receiveFrame(QVector<double> &frame, const Pass &pass);
};
