#pragma once
// The two platform base classes the component needs: an assignable object and a component
// with an owner. An owner destroys the components it still owns when it is destroyed; a
// component destroyed earlier (deleted, or by its own smart pointer) leaves its owner first.
#include <vector>

namespace brenvik {

class TPersistent {
public:
    virtual ~TPersistent() = default;
    // Copies from Source when it is of a class this object understands; otherwise nothing
    // happens and nothing is reported.
    virtual void Assign(const TPersistent* Source) { (void)Source; }
};

class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* AOwner = nullptr);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return FOwner; }
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int Index) const { return FComponents.at(Index); }

private:
    void InsertComponent(TComponent* AComponent);
    void RemoveComponent(TComponent* AComponent);

    TComponent* FOwner = nullptr;
    std::vector<TComponent*> FComponents;
};

}  // namespace brenvik
