// Which page is shown and whether the sidebar is collapsed.
import { defineStore } from "pinia";
import { ref } from "vue";
import type { PageId } from "./pages";

export const useNavigationStore = defineStore("navigation", () => {
  const currentPage = ref<PageId>("devices");
  const sidebarCollapsed = ref(false);

  function navigate(page: PageId): void {
    currentPage.value = page;
  }

  function toggleSidebar(): void {
    sidebarCollapsed.value = !sidebarCollapsed.value;
  }

  return { currentPage, sidebarCollapsed, navigate, toggleSidebar };
});
