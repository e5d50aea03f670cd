// kv_makeicon: draws Kelvora's application icon as SVG.
//
//   kv_makeicon FILE.svg           write the icon
//   kv_makeicon --check FILE.svg   compare FILE.svg with what this program makes
//
// A shield in the guard screen's blue with a white keyhole: the phone on watch.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

std::string Icon() {
    std::ostringstream s;
    s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"128\" height=\"128\" viewBox=\"0 0 128 128\">\n"
      << "  <title>Kelvora</title>\n"
      << "  <defs>\n"
      << "    <linearGradient id=\"shield\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">\n"
      << "      <stop offset=\"0\" stop-color=\"#3f7fd6\"/>\n"
      << "      <stop offset=\"1\" stop-color=\"#1d3f7a\"/>\n"
      << "    </linearGradient>\n"
      << "  </defs>\n"
      << "  <rect x=\"4\" y=\"4\" width=\"120\" height=\"120\" rx=\"26\" fill=\"#10213f\"/>\n";
    // The shield: flat top, sides curving down to a point.
    const double top = 22, left = 30, right = 98, shoulder = 58, tip = 108;
    s << "  <path d=\"M " << left << " " << top << " L " << right << " " << top << " L " << right << " " << shoulder
      << " C " << right << " 82 82 98 64 " << tip << " C 46 98 " << left << " 82 " << left << " " << shoulder
      << " Z\" fill=\"url(#shield)\" stroke=\"#e8eef8\" stroke-width=\"4\" stroke-linejoin=\"round\"/>\n";
    // The keyhole: a circle over a tapering slot.
    s << "  <circle cx=\"64\" cy=\"56\" r=\"11\" fill=\"#ffffff\"/>\n"
      << "  <path d=\"M 58 60 L 70 60 L 74 86 L 54 86 Z\" fill=\"#ffffff\"/>\n";
    // Three short arcs to the right: the alarm sounding.
    for (int i = 0; i < 3; ++i) {
        const double r = 10 + 8 * i;
        const double a = 0.6;
        char arc[200];
        std::snprintf(arc, sizeof arc,
                      "  <path d=\"M %.2f %.2f A %.0f %.0f 0 0 1 %.2f %.2f\" fill=\"none\" stroke=\"#ffcc33\" "
                      "stroke-width=\"3\" stroke-linecap=\"round\"/>\n",
                      98 + r * std::cos(-a), 30 + r * std::sin(-a), r, r, 98 + r * std::cos(a), 30 + r * std::sin(a));
        s << arc;
    }
    s << "</svg>\n";
    return s.str();
}

}  // namespace

int main(int argc, char** argv) {
    const bool check = argc == 3 && std::string(argv[1]) == "--check";
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: kv_makeicon [--check] FILE.svg\n");
        return 2;
    }
    const std::string path = argv[argc - 1];
    if (check) {
        std::ifstream in(path, std::ios::binary);
        const std::string have((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (have == Icon()) return 0;
        std::fprintf(stderr, "%s differs from what kv_makeicon draws: run tools/make-resources\n", path.c_str());
        return 1;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << Icon();
    return out.good() ? 0 : 1;
}
