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
        throw UsageError("--image: cannot open \"" + Shown(path, 256) + "\": " + std::strerror(errno));
    const std::streamoff size = in.tellg();
    if (size < 0) throw UsageError("--image: \"" + Shown(path, 256) + "\" is not a regular file");
    if (size == 0) throw UsageError("--image: \"" + Shown(path, 256) + "\" is empty");

    const std::uint64_t filePage = layout.mainOnly ? device.mainBytes : device.PageBytes();
    const std::uint64_t devicePages =
        std::uint64_t{device.blocks} * device.dies * device.pagesPerBlock;
    const auto fileBytes = static_cast<std::uint64_t>(size);
    std::uint64_t pages = fileBytes / filePage;
    if (fileBytes % filePage != 0) {
        if (!layout.pad)
            throw UsageError("--image: \"" + Shown(path, 256) + "\" has " + std::to_string(fileBytes) +
                             " bytes, not a whole number of " + std::to_string(filePage) +
                             "-byte pages (--pad fills the last page with 0xFF)");
        ++pages;
    }
    if (pages > devicePages)
        throw UsageError("--image: \"" + Shown(path, 256) + "\" holds " + std::to_string(pages) +
                         " pages; the device has " + std::to_string(devicePages));

    std::vector<std::uint8_t> file(fileBytes);
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(fileBytes)))
        throw UsageError("--image: cannot read \"" + Shown(path, 256) + "\"");

    std::vector<std::uint8_t> image(pages * device.PageBytes(), 0xFF);
    if (!layout.mainOnly) {
        std::memcpy(image.data(), file.data(), file.size());
        return image;
    }
    for (std::uint64_t page = 0; page < pages; ++page) {
        const std::uint64_t from = page * filePage;
        const std::uint64_t bytes = std::min<std::uint64_t>(filePage, file.size() - from);
        std::memcpy(image.data() + page * device.PageBytes(), file.data() + from, bytes);
    }
    return image;
}

}  // namespace nandprog
