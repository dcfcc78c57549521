/*
 * Loads an image file into one buffer in device layout. The file's type, size and page count are
 * checked before the buffer is allocated, then a single read fills its front. A main-only image is
 * afterwards spread out inside the same buffer.
 */
#include "Image.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "Args.h"

namespace nandprog {

std::vector<std::uint8_t> LoadImage(const std::string& path, const ImageLayout& layout,
                                    const sim::nand::ChipGeometry& device) {
    CheckRegularFile(path, "--image");
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        throw UsageError("--image: cannot open \"" + Shown(path, 256) +
                         "\": " + std::strerror(errno));
    const std::streamoff size = in.tellg();
    if (size < 0) throw UsageError("--image: \"" + Shown(path, 256) + "\" is not a regular file");
    if (size == 0) throw UsageError("--image: \"" + Shown(path, 256) + "\" is empty");

    const std::uint64_t filePage = layout.mainOnly ? device.mainBytes : device.PageBytes();
    const std::uint64_t devicePages =
        std::uint64_t{device.blocks} * device.dies * device.pagesPerBlock;
    const auto fileBytes = static_cast<std::uint64_t>(size);
    std::uint64_t pages = fileBytes / filePage;
    // With 2048-byte file pages, 5000 bytes are 2 pages and 904 bytes over: refused without pad, 3
    // pages with it.
    if (fileBytes % filePage != 0) {
        if (!layout.pad)
            throw UsageError("--image: \"" + Shown(path, 256) + "\" has " +
                             std::to_string(fileBytes) + " bytes, not a whole number of " +
                             std::to_string(filePage) +
                             "-byte pages (--pad fills the last page with 0xFF)");
        ++pages;
    }
    if (pages > devicePages)
        throw UsageError("--image: \"" + Shown(path, 256) + "\" holds " + std::to_string(pages) +
                         " pages; the device has " + std::to_string(devicePages));

    // The file goes straight into the image (a whole device's is 138 MB); main-only pages
    // are then spread out from the back, each to its place in device layout.
    std::vector<std::uint8_t> image(pages * device.PageBytes(), 0xFF);
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(fileBytes)))
        throw UsageError("--image: cannot read \"" + Shown(path, 256) +
                         "\": " + std::strerror(errno));
    // The buffer started as 0xFF, so a short last page in device layout is already padded.
    if (!layout.mainOnly) return image;
    const std::uint64_t spare = device.PageBytes() - filePage;
    // Pages only move towards the end, so starting with the last one keeps a move from overwriting
    // a page still to be moved.
    for (std::uint64_t page = pages; page-- > 0;) {
        const std::uint64_t from = page * filePage;
        const std::uint64_t bytes = std::min<std::uint64_t>(filePage, fileBytes - from);
        std::uint8_t* to = image.data() + page * device.PageBytes();
        // Source and target can overlap: with 64 spare bytes, page 1 moves only from 2048 to 2112.
        std::memmove(to, image.data() + from, bytes);
        // Needed despite the initial fill, since file bytes may still lie in this range.
        std::memset(to + bytes, 0xFF, filePage - bytes + spare);
    }
    return image;
}

}  // namespace nandprog
