#pragma once
// Pictures that a tree's images name in their "sprite" setting
// ("icons/like.png"), read from the folder that carries them: the package
// that came with the tree, which the code that places it knows.

#include <string>

namespace engine {

class Engine;
class GameObject;

// Gives each image below `root` (inactive ones too) that names a picture and
// shows none a centred sprite of it, each file read once. A name that leaves
// `folder`, or a file that does not read, writes one error line naming it;
// that image keeps drawing its colour. Returns how many images got a picture.
int LoadSpriteFiles(Engine& engine, GameObject& root, const std::string& folder);

}  // namespace engine
