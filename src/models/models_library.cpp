// Widget-free page models; each area adds a folder beside this file.
namespace vamlor::models {}
