#include "GlimCore/Model/ModelIdentity.hpp"

#include "GlimCore/Model/HashCombine.hpp"

std::size_t std::hash<glim::ModelIdentity>::operator()(const glim::ModelIdentity& identity) const noexcept {
    std::hash<std::optional<std::string>> hashText;
    return glim::combineHash(hashText(identity.provider), hashText(identity.model));
}
