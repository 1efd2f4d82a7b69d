// encode_image IMAGE OUT [PARTITION] [games|root]: writes IMAGE in the image
// fuzz target's sparse form (sparse_image.h), for its kept corpus.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "fuzz/sparse_image.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: encode_image IMAGE OUT [PARTITION] [games|root]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "encode_image: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    const unsigned partition = argc > 3 ? unsigned(std::atoi(argv[3])) : 0;
    const bool root = argc > 4 && std::strcmp(argv[4], "root") == 0;
    const std::vector<uint8_t> out =
        sparse_image::encode(image, partition, root ? 0 : sparse_image::IN_GAMES);
    std::ofstream o(argv[2], std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    if (!o) {
        std::fprintf(stderr, "encode_image: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
