// The picture store: images kept by id so table cells and programs can pass pictures as ints.
#ifndef UIRT_PICTURES_H
#define UIRT_PICTURES_H

#include <QIcon>
#include <QImage>

namespace uirt {

int storePicture(const QImage& image);  // > 0, or 0 for a null image
bool pictureExists(int id);
QIcon pictureIcon(int id);  // GUI thread; null icon for 0 or an unknown id

}  // namespace uirt

#endif  // UIRT_PICTURES_H
