#include "platform/image/ImageWriter.h"

#include <tiffio.h>

#include "platform/foundation/Log.h"

bool imagewriter::writeTIFF(const std::string& path, int width, int height, const uint8_t* rgba, size_t stride) {
    if (!rgba || width < 1 || height < 1 || stride < size_t(width) * 4) return false;
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) {
        KXLog("\t\terr: cannot write image %s", path.c_str());
        return false;
    }
    const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(4));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_NONE));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    bool ok = true;
    for (int y = 0; y < height && ok; ++y)
        ok = TIFFWriteScanline(tif, const_cast<uint8_t*>(rgba + size_t(y) * stride), uint32_t(y), 0) == 1;
    TIFFClose(tif);
    if (!ok) KXLog("\t\terr: cannot write image %s", path.c_str());
    return ok;
}
