// The accounting store library; its sources arrive with the store itself.
namespace vamlor::acc {}
