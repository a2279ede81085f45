#pragma once
// What `build` warns about in a document it has built: descriptions that
// build but would show little of what they hold, as first tries tend to.
//
// - An engine or scene effect whose box lies mostly outside the layout of
//   the scene that holds it, at every time its transform is keyed at (at
//   most half of the smaller of box and layout is inside): the warning
//   gives the "Transform/Position" that centres it. The engine effect's box
//   is the layout's size centred on Position, so the default (0, 0) shows
//   only the corner of the 3D picture.
// - An engine effect whose "Camera" (its value or a key) selects no camera
//   of its model, or whose model has no camera at all: the scene is then
//   drawn from the origin looking along -z, which rarely frames a model.
//
// Each warning is "PATH: TEXT", PATH the description's JSON path of the
// effect ("layers[0].effects[1]", "files[3].layers[0].effects[0]" in a
// scene file), in the order of the description. Needs no graphics context;
// reads the document only.
#include <string>
#include <vector>

namespace Document {
class DocumentC;
}

namespace Tools {

std::vector<std::string> first_try_warnings(Document::DocumentC& document);

}  // namespace Tools
