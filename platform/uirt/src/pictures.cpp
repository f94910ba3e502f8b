/*
 * Keeps images in a process-wide map under one mutex and hands out increasing int ids, so table
 * cells and programs can pass pictures as plain ints. LoadPicture reads a file into a QImage and
 * stores it. pictureIcon copies the image out under the lock and builds the pixmap after releasing
 * it. Ids start at 1 and each id is issued once; 0 stands for no picture.
 */
#include "pictures.h"

#include <QPixmap>

#include <map>
#include <mutex>

#include "uirt/uirt.h"

namespace uirt {
namespace {

struct Store {
    std::mutex mutex;
    std::map<int, QImage> images;  // QImage: safe to keep and copy off the GUI thread
    int nextId = 1;
};
Store& store() {
    // The store is allocated once and never deleted, so it stays usable even from code that runs
    // during static destruction.
    static Store* s = new Store;
    return *s;
}

}  // namespace

int storePicture(const QImage& image) {
    if (image.isNull()) return 0;
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    const int id = s.nextId++;
    s.images[id] = image;
    return id;
}

bool pictureExists(int id) {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.images.count(id) != 0;
}

QIcon pictureIcon(int id) {
    QImage image;
    {
        Store& s = store();
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.images.find(id);
        if (it == s.images.end()) return QIcon();
        image = it->second;
    }
    // The conversion to a pixmap happens outside the lock, so other threads are not held up while
    // it runs.
    return QIcon(QPixmap::fromImage(image));
}

}  // namespace uirt

int LoadPicture(const char* path, int* pictureId) {
    if (path == nullptr || pictureId == nullptr) return UIE_BAD_ARGUMENT;
    QImage image(QString::fromUtf8(path));
    // A path that cannot be read or decoded gives a null image, so it is reported as a bad
    // resource and *pictureId is left untouched.
    if (image.isNull()) return UIE_UI_RESOURCE_BAD;
    *pictureId = uirt::storePicture(image);
    return 0;
}
