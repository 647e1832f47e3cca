// Records that cross between the page and the back end.

export interface ProgressPayload {
  percent: number;
  text: string;
  /** Bytes written so far and the job's total; absent from the page's own placeholder. */
  processed_bytes?: number;
  total_bytes?: number;
}

export interface LogPayload {
  message: string;
}

export interface FinishedPayload {
  success: boolean;
  /** Files written (copied, moved or unpacked) and bytes written by the job. */
  files?: number;
  bytes?: number;
}

export interface DriveMapping {
  letter: string;
  target: string;
}

export interface VirtualDriveStatus {
  available_letters: string[];
  mappings: DriveMapping[];
}

export interface AboutInfo {
  name: string;
  version: string;
  license: string;
  copyright: string;
  website: string;
}

export type OperationId = 'copy' | 'move' | 'extract';

export interface OperationRequest {
  operation: OperationId;
  sources: string[];
  destination: string;
}

export interface VirtualDriveRequest {
  letter: string;
  target: string;
}

export interface OpenDialogOptions {
  directory: boolean;
  multiple: boolean;
  title: string;
}

export type OpenDialogAnswer = string | string[] | null;
