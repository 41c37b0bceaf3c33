export * from './usageFormat';
