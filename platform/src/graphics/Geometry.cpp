// Value equality of the geometry and colour types, and fonts.
#include <osp/graphics.h>

namespace Osp::Graphics {

using Osp::Base::E_INVALID_ARG;
using Osp::Base::E_SUCCESS;

// Compares the value types through their common Object base: each Equals narrows its argument with
// dynamic_cast, so an object of an unrelated type is simply unequal, then compares every field
// exactly. Font takes its style and size through Construct.
bool Point::Equals(const Osp::Base::Object& other) const
{
    const auto* p = dynamic_cast<const Point*>(&other);
    return p != nullptr && p->x == x && p->y == y;
}

bool Dimension::Equals(const Osp::Base::Object& other) const
{
    const auto* d = dynamic_cast<const Dimension*>(&other);
    return d != nullptr && d->width == width && d->height == height;
}

bool Rectangle::Equals(const Osp::Base::Object& other) const
{
    const auto* r = dynamic_cast<const Rectangle*>(&other);
    return r != nullptr && r->x == x && r->y == y && r->width == width && r->height == height;
}

bool Color::Equals(const Osp::Base::Object& other) const
{
    const auto* c = dynamic_cast<const Color*>(&other);
    return c != nullptr && c->red == red && c->green == green && c->blue == blue && c->alpha == alpha;
}

Font::Font() = default;

result Font::Construct(int style, int size)
{
    constexpr int kKnownStyles = FONT_STYLE_PLAIN | FONT_STYLE_BOLD | FONT_STYLE_ITALIC;
    // A style of 0 or with a bit outside the three known ones is refused. Checking precedes both
    // assignments, so a failed call keeps the earlier style and size.
    if (size <= 0 || style == 0 || (style & ~kKnownStyles) != 0) {
        return E_INVALID_ARG;
    }
    style_ = style;
    size_ = size;
    return E_SUCCESS;
}

}  // namespace Osp::Graphics
