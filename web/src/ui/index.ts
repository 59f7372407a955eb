export { PageHeader, type PageHeaderProps } from "./PageHeader";
export { PageContainer, type PageContainerProps } from "./PageContainer";
export { SurfaceCard, type SurfaceCardProps } from "./SurfaceCard";
export { ChoiceGroup, type Choice, type ChoiceGroupProps } from "./ChoiceGroup";
export { SwitchRow, type SwitchRowProps } from "./SwitchRow";
export { copyText } from "./clipboard";
export { OutlineButton, type OutlineButtonProps } from "./OutlineButton";
export { PageLoading } from "./PageLoading";
export { ActionButton, k_focus_ring, type ActionButtonProps } from "./ActionButton";
