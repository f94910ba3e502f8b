#include "qmbcrate.h"

#include "nqmeasdevicevalidator.h"
#include "nqmeaspolicy.h"
#include "qmbmodule.h"
#include "qmbmodulefactory.h"

namespace {

constexpr uint16_t kEmptySlot = 0;
constexpr uint16_t kNoModule = 0xFFFF;

}  // namespace

QmbCrate::QmbCrate(const QMBHANDLE &record, const QString &typeName, const QString &serial,
                   int slotCount)
    : NQMeasDevice(nullptr),
      m_typeName(typeName),
      m_serial(serial),
      m_slotCount(slotCount),
      m_slots(slotCount < 0 ? 0 : slotCount),
      m_record(record) {}

QmbCrate::~QmbCrate() {
    if (QMB_IsOpened(&m_record) == 0) {
        if (NQMeasPolicy::current().crateOpenCloseReported)
            close();
        else
            QMB_Close(&m_record);
    }
}

bool QmbCrate::isOpened() const { return QMB_IsOpened(&m_record) == 0; }

NQMeasError QmbCrate::makeError(int code) const {
    if (code == 0) return NQMeasError::success();
    return NQMeasError(code, QString::fromLocal8Bit(QMB_GetErrorString(code)),
                       NQMeasError::LibraryError);
}

NQMeasError QmbCrate::protOpen() {
    const int rc = QMB_Open(&m_record);
    if (rc != 0)
        QMB_Close(&m_record);  // a failed open holds nothing, also one answered "in use" (shared)
    return makeError(rc);
}

NQMeasError QmbCrate::protClose() { return makeError(QMB_Close(&m_record)); }

NQMeasError QmbCrate::protLoadConfig(QSettings &) { return makeError(QMB_E_UNSUPPORTED); }

NQMeasError QmbCrate::protSaveConfig(QSettings &) { return makeError(QMB_E_UNSUPPORTED); }

NQMeasError QmbCrate::protConfigure() { return NQMeasError::success(); }

bool QmbCrate::openForListing() {
    if (NQMeasPolicy::current().crateOpenCloseReported) return open().isSuccess();
    if (QMB_Open(&m_record) == 0) return true;
    QMB_Close(&m_record);  // a failed open holds nothing, also one answered "in use" (shared)
    return false;
}

void QmbCrate::closeAfterListing() {
    if (NQMeasPolicy::current().crateOpenCloseReported)
        close();
    else
        QMB_Close(&m_record);
}

QList<QSharedPointer<QmbModule>> QmbCrate::getModules(const NQMeasDeviceValidator *validator) {
    QList<QSharedPointer<QmbModule>> result;
    bool openedHere = false;
    if (!isOpened()) openedHere = openForListing();

    uint16_t ids[QMB_SLOTS] = {};
    if (isOpened() && QMB_GetCrateModules(&m_record, ids) == 0) {
        for (int i = 0; i < m_slotCount && i < QMB_SLOTS; ++i) {
            QSharedPointer<QmbModule> &entry = m_slots[i];
            if (ids[i] == kEmptySlot || ids[i] == kNoModule)
                entry.reset();
            else if (!entry || entry->moduleId() != ids[i])
                entry = createModule(sharedFromThis(), i + 1, ids[i]);
            if (entry && (!validator || validator->accept(entry))) result << entry;
        }
    }

    if (openedHere) closeAfterListing();
    return result;
}

QList<QSharedPointer<NQMeasDevice>> QmbCrate::devList() {
    QList<QSharedPointer<NQMeasDevice>> devices;
    for (const auto &module : getModules(nullptr)) devices << module;
    return devices;
}

QSharedPointer<QmbModule> QmbCrate::createModule(QSharedPointer<QmbCrate> crate, int slot,
                                                 uint16_t moduleId) {
    return QmbModuleFactory::create(std::move(crate), slot, moduleId);
}

void QmbCrate::releaseModules() {
    for (auto &entry : m_slots) entry.reset();
}
